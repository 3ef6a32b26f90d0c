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
  std::array<char, 11> fields;
  fields.fill(' ');
  // `*` spreads `?` to the end of its field.
  auto field = [&](std::string_view part, size_t from, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(fields.begin() + static_cast<std::ptrdiff_t>(from + i),
                  fields.begin() + static_cast<std::ptrdiff_t>(from + width), '?');
        return;
      }
      fields[from + i] = toUpper(part[i]);
    }
  };
  field(parts_.base, 0, 8);
  field(parts_.ext, 8, 3);
  DosKey value, mask;
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool any = fields[i] == '?';
    value.bytes[i] = any ? '\0' : fields[i];
    mask.bytes[i] = any ? '\0' : static_cast<char>(0xFF);
  }
  head_ = value.head();
  headMask_ = mask.head();
  tail_ = value.tail();
  tailMask_ = mask.tail();
}

bool DosPattern::matchesKey(const DosKey& key) const {
  return ((key.head() ^ head_) & headMask_) == 0 && ((key.tail() ^ tail_) & tailMask_) == 0;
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
