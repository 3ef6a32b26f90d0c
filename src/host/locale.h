// The locale the programs run in, as far as drawing goes.
#pragma once

namespace host {

// True when the locale's codeset is IBM437/CP437 (call setlocale(LC_CTYPE, "") first): the
// terminal then takes the raw byte instead of UTF-8 (pc/cp437.h's appendTerminalGlyph).
bool terminalTakesCp437();

}  // namespace host
