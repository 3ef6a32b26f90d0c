// Text in the board's web page: UTF-8 with the characters HTML reserves escaped, safe in element
// content and in quoted attribute values alike.
#pragma once

#include <string>
#include <string_view>

namespace doorrpt {

void appendHtmlEscaped(std::string& out, std::string_view utf8);

}  // namespace doorrpt
