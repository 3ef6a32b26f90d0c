/*
 * Copies text byte by byte, replacing four reserved characters with entities; UTF-8 sequences pass
 * through whole, as their bytes are all above 0x7F.
 */
#include "report/html_text.h"

namespace doorrpt {

void appendHtmlEscaped(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
}

}  // namespace doorrpt
