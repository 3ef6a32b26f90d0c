// DOS's rules for file names, as data: the capital-letter rule DOS compares names and command
// words by, which names are 8.3 names, a name split at its last point, and the 11-byte key a
// directory entry gives a name. Pure: host/dos_directory.h applies the rules to a host directory.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

// The letters a to z made capitals, as DOS compares names and command words; no other byte
// changes.
constexpr char toUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char toLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);
// Equal but for the case of the letters a to z.
bool equalsNoCase(std::string_view a, std::string_view b);

// The characters a DOS file name may hold besides letters and digits: ! # $ % & ' ( ) - @ ^ _ `
// { } ~. Bytes 128 and above are not allowed: a host name is UTF-8, which DOS would show as
// other glyphs.
bool allowedInDosName(char c);

// A name split at its last point: the base before it and the extension after it (no point: the
// whole name is the base, the extension is empty). A valid 8.3 name has one point at most, so
// its last is its only one; any other name keeps its earlier points in its base.
struct NameParts {
  std::string_view base;
  std::string_view ext;
  bool hasPoint = false;
};
NameParts splitAtLastPoint(std::string_view name);

// True when `name` is a DOS 8.3 name as it stands, letter case aside: a base of 1 to 8
// allowed characters, then optionally a point and an extension of 1 to 3 of them.
bool isValid83(std::string_view name);

// True for a host name that DOS does not show: one that starts with a point ("." and ".."
// included).
bool isHiddenName(std::string_view hostName);

// A DOS name split as DIR shows it: base and extension, upper case, without the point.
struct DosName {
  std::string base;  // 1 to 8 characters (or "." / "..")
  std::string ext;   // 0 to 3 characters
  std::string text() const { return ext.empty() ? base : base + "." + ext; }
  friend bool operator==(const DosName&, const DosName&) = default;
  friend auto operator<=>(const DosName&, const DosName&) = default;
};

// A DOS name in the 11 bytes a directory entry gives it: the base padded with blanks to 8, the
// extension padded to 3. A blank sorts below every character a DOS name holds, so keys order
// as (base, extension) does, and the two padded fields are DIR's name columns as they stand.
// Keys compare as their 11 bytes do, as unsigned values.
struct DosKey {
  std::array<char, 11> bytes;
  std::string_view base() const;  // without the padding
  std::string_view ext() const;
  std::string text() const { return DosName{std::string(base()), std::string(ext())}.text(); }
  friend bool operator==(const DosKey& a, const DosKey& b) {
    return std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()) == 0;
  }
  friend std::strong_ordering operator<=>(const DosKey& a, const DosKey& b) {
    if (auto c = a.head() <=> b.head(); c != 0) return c;
    return a.tail() <=> b.tail();
  }

  // The first 8 bytes and the last 3 as big-endian numbers, which order as the bytes do: a
  // listing sorts its keys, and a comparison of two numbers costs far less than one of bytes.
  uint64_t head() const {
    uint64_t n;
    std::memcpy(&n, bytes.data(), sizeof n);
    if constexpr (std::endian::native == std::endian::little) n = __builtin_bswap64(n);
    return n;
  }
  uint32_t tail() const {
    return uint32_t{static_cast<unsigned char>(bytes[8])} << 16 |
           uint32_t{static_cast<unsigned char>(bytes[9])} << 8 |
           static_cast<unsigned char>(bytes[10]);
  }
};

// No DOS name: the key of a name DOS hides. A real key is padded with blanks, never zero.
inline constexpr DosKey kNoKey = {};

// The key of base `base` and extension `ext`, each cut to its field and made upper case.
DosKey dosKeyOf(std::string_view base, std::string_view ext);

// The key of a valid 8.3 name.
DosKey dosKeyOfValid(std::string_view name);

// isValid83 and dosKeyOfValid in one look at the name's bytes, as a listing asks of every name
// of a directory: true with `key` set when `name` is a valid 8.3 name, false otherwise (`key`
// then unchanged).
bool validKeyOf(std::string_view name, DosKey& key);

}  // namespace pc
