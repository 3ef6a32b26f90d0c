#include "pc/dos_wildcards.h"

#include <algorithm>
#include <string>

namespace pc {

bool dosWildcardMatch(std::string_view pattern, const DosName& name) {
  const NameParts p = splitAtLastPoint(pattern);
  // Both sides as FCB fields: padded with blanks, `*` spread to the end of the field.
  auto field = [](std::string_view s, size_t width, bool isPattern) {
    std::string f(width, ' ');
    for (size_t i = 0; i < s.size() && i < width; ++i) {
      if (isPattern && s[i] == '*') {
        std::fill(f.begin() + static_cast<std::ptrdiff_t>(i), f.end(), '?');
        break;
      }
      f[i] = toUpper(s[i]);
    }
    return f;
  };
  auto matches = [&](std::string_view pf, std::string_view nf, size_t width) {
    std::string pfield = field(pf, width, true);
    std::string nfield = field(nf, width, false);
    for (size_t i = 0; i < width; ++i) {
      if (pfield[i] != '?' && pfield[i] != nfield[i]) return false;
    }
    return true;
  };
  return matches(p.base, name.base, 8) && matches(p.ext, name.ext, 3);
}

bool dosPatternSelects(std::string_view pattern, std::string_view hostName) {
  if (isValid83(hostName)) return dosWildcardMatch(pattern, dosNameOfValid(hostName));
  // As an FCB field of unbounded width: a `?` past the end of the name matches the padding.
  auto partMatches = [](std::string_view p, std::string_view n) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i] == '*') return true;
      if (p[i] == '?') continue;
      if (i >= n.size() || toUpper(p[i]) != toUpper(n[i])) return false;
    }
    return n.size() <= p.size();
  };
  const NameParts p = splitAtLastPoint(pattern);
  const NameParts n = splitAtLastPoint(hostName);
  return partMatches(p.base, n.base) && partMatches(p.ext, n.ext);
}

}  // namespace pc
