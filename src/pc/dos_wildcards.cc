#include "pc/dos_wildcards.h"

#include <algorithm>

namespace pc {

namespace {

// As an FCB field of unbounded width: a `?` past the end of the name matches the padding.
bool partMatches(std::string_view p, std::string_view n) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '*') return true;
    if (p[i] == '?') continue;
    if (i >= n.size() || toUpper(p[i]) != toUpper(n[i])) return false;
  }
  return n.size() <= p.size();
}

}  // namespace

DosPattern::DosPattern(std::string_view pattern) : parts_(splitAtLastPoint(pattern)) {
  fields_.fill(' ');
  // `*` spreads `?` to the end of its field.
  auto field = [&](std::string_view part, size_t from, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(fields_.begin() + static_cast<std::ptrdiff_t>(from + i),
                  fields_.begin() + static_cast<std::ptrdiff_t>(from + width), '?');
        return;
      }
      fields_[from + i] = toUpper(part[i]);
    }
  };
  field(parts_.base, 0, 8);
  field(parts_.ext, 8, 3);
}

bool DosPattern::matchesKey(const DosKey& key) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i] != '?' && fields_[i] != key.bytes[i]) return false;
  }
  return true;
}

bool DosPattern::selectsOtherName(std::string_view hostName) const {
  const NameParts n = splitAtLastPoint(hostName);
  return partMatches(parts_.base, n.base) && partMatches(parts_.ext, n.ext);
}

bool dosPatternSelects(std::string_view pattern, std::string_view hostName) {
  const DosPattern p(pattern);
  return isValid83(hostName) ? p.matchesKey(dosKeyOfValid(hostName)) : p.selectsOtherName(hostName);
}

}  // namespace pc
