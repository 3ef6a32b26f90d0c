// Code page 437 as the PC text screen draws it, and what a host terminal is sent for a byte: the
// one glyph table of both programs. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// What the PC screen draws for the byte (control bytes included: 0x01 is a smiling face).
char32_t cp437CodePoint(uint8_t byte);

// That glyph in UTF-8; the view stays valid for the whole run.
std::string_view glyphUtf8(uint8_t byte);

// True when `codeset` (a locale's, as nl_langinfo names it) is IBM437/CP437, however written
// ("ibm-437", "CP_437", "437"): a terminal in such a locale takes the raw byte instead of UTF-8.
bool codesetIsCp437(std::string_view codeset);

// Appends what a host terminal draws byte `byte` by: the raw byte when the terminal takes code
// page 437 (`rawBytes`), its glyph in UTF-8 otherwise. Control bytes (0-31 and 127) are always
// drawn in UTF-8, as a code page 437 terminal would act on them.
void appendTerminalGlyph(std::string& out, uint8_t byte, bool rawBytes);

}  // namespace pc
