#include "pc/dos_names.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

std::string_view trimmed(const char* field, size_t width) {
  while (width > 0 && field[width - 1] == ' ') --width;
  return {field, width};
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

namespace {

// Per byte: its capital (the byte itself where it has none) when a DOS file name may hold it,
// 0 when it may not. A table, as this runs for every byte of every name of a directory.
constexpr auto kNameByte = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) table[b] = static_cast<char>(b);
    if (b >= 'a' && b <= 'z') table[b] = static_cast<char>(b - 'a' + 'A');
  }
  for (char b : std::string_view("!#$%&'()-@^_`{}~")) table[static_cast<unsigned char>(b)] = b;
  return table;
}();

}  // namespace

bool allowedInDosName(char c) {
  return kNameByte[static_cast<unsigned char>(c)] != 0;
}

NameParts splitAtLastPoint(std::string_view name) {
  const size_t point = name.rfind('.');
  if (point == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, point), name.substr(point + 1), true};
}

bool isValid83(std::string_view name) {
  DosKey key;
  return validKeyOf(name, key);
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

bool validKeyOf(std::string_view name, DosKey& key) {
  const size_t size = name.size();
  if (size == 0 || size > 12) return false;
  const char* bytes = name.data();
  // A point is not allowed in a name, so a valid one has at most one, after its base: its
  // first point ends the base, and one in the extension makes the name invalid (below).
  size_t base = 0;
  while (base < size && bytes[base] != '.') ++base;
  const size_t ext = base < size ? size - base - 1 : 0;
  if (base == 0 || base > 8 || (base < size && (ext == 0 || ext > 3))) return false;
  DosKey k;
  k.bytes.fill(' ');
  unsigned char least = 0xFF;  // the least capital met: 0 where a byte is not allowed
  for (size_t i = 0; i < base; ++i) {
    const char upper = kNameByte[static_cast<unsigned char>(bytes[i])];
    least = std::min(least, static_cast<unsigned char>(upper));
    k.bytes[i] = upper;
  }
  for (size_t i = 0; i < ext; ++i) {
    const char upper = kNameByte[static_cast<unsigned char>(bytes[base + 1 + i])];
    least = std::min(least, static_cast<unsigned char>(upper));
    k.bytes[8 + i] = upper;
  }
  if (least == 0) return false;
  key = k;
  return true;
}

}  // namespace pc
