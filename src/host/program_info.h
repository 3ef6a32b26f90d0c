// What both programs say about themselves when asked with --version: the release and the notice
// around it. The release comes from the build's project version, so both programs and the
// Debian package always name the same one.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The release number, "MAJOR.MINOR.PATCH".
std::string_view release();

// The --version text of program `name`: a first line that ends in the release number (doorrpt
// names itself alone; any other program of the package adds "(doorrpt)"), then the copyright,
// licence and warranty lines as GNU tools give them, the copyright line as LICENSE has it.
// Every line ends in LF.
std::string versionNotice(std::string_view name);

}  // namespace host
