#include "pc/dos_names.h"

#include <algorithm>

namespace pc {

namespace {

std::string_view trimmed(const char* field, size_t width) {
  while (width > 0 && field[width - 1] == ' ') --width;
  return {field, width};
}

bool allAllowed(std::string_view s) {
  return std::all_of(s.begin(), s.end(), allowedInDosName);
}

}  // namespace

std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toUpper(c);
  return out;
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toLower(c);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (toUpper(a[i]) != toUpper(b[i])) return false;
  }
  return true;
}

bool allowedInDosName(char c) {
  // A table, as this runs for every byte of every name of a directory.
  static constexpr auto kAllowed = [] {
    std::array<bool, 256> allowed{};
    for (int b = 0; b < 256; ++b)
      allowed[b] = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    for (char b : std::string_view("!#$%&'()-@^_`{}~"))
      allowed[static_cast<unsigned char>(b)] = true;
    return allowed;
  }();
  return kAllowed[static_cast<unsigned char>(c)];
}

NameParts splitAtLastPoint(std::string_view name) {
  const size_t point = name.rfind('.');
  if (point == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, point), name.substr(point + 1), true};
}

bool isValid83(std::string_view name) {
  const NameParts parts = splitAtLastPoint(name);
  if (parts.base.empty() || parts.base.size() > 8 || !allAllowed(parts.base)) return false;
  if (!parts.hasPoint) return true;
  return !parts.ext.empty() && parts.ext.size() <= 3 && allAllowed(parts.ext);
}

bool isHiddenName(std::string_view hostName) {
  return !hostName.empty() && hostName[0] == '.';
}

std::string_view DosKey::base() const {
  return trimmed(bytes.data(), 8);
}
std::string_view DosKey::ext() const {
  return trimmed(bytes.data() + 8, 3);
}

DosKey dosKeyOf(std::string_view base, std::string_view ext) {
  DosKey k;
  k.bytes.fill(' ');
  for (size_t i = 0; i < base.size() && i < 8; ++i) k.bytes[i] = toUpper(base[i]);
  for (size_t i = 0; i < ext.size() && i < 3; ++i) k.bytes[8 + i] = toUpper(ext[i]);
  return k;
}

DosKey dosKeyOfValid(std::string_view name) {
  const NameParts parts = splitAtLastPoint(name);
  return dosKeyOf(parts.base, parts.ext);
}

}  // namespace pc
