// The locale the programs run in, as far as drawing goes.
#pragma once

namespace host {

// Takes the character type of the locale the environment names (LC_ALL, LC_CTYPE, LANG), for
// the codeset terminalTakesCp437 reads; the rest of the locale stays "C".
void useEnvironmentCharacterType();

// True when the locale's codeset is IBM437/CP437 (call useEnvironmentCharacterType first): the
// terminal then takes the raw byte instead of UTF-8 (pc/cp437.h's appendTerminalGlyph).
bool terminalTakesCp437();

}  // namespace host
