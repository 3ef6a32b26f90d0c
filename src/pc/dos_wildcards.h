// DOS wildcards: which names a pattern such as "*.log" or "BLT?.*" selects. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/dos_names.h"

namespace pc {

// Whether DIR's `pattern` selects the entry of host name `hostName`: by what the host name is,
// never by its alias. A valid 8.3 name is matched in the FCB manner, without regard to case:
// `pattern` is split at its last point into base and extension; in each part `*` fills the
// rest of the part with `?`, `?` matches one character or none at the end of the part. "*.*"
// matches every name, "*.log" every name with extension LOG, "blt." only BLT. Any other name
// is split at its last point into base and extension, each part as long as it is (the
// extension of "lord.log~" is LOG~, of "LORD.LOG-20261221" LOG-20261221), and matched part by
// part with the same `*` and `?` rules without the 8 and 3 character bounds; so
// "VeryLongDoorName.log" is selected by "*.log" and a rotated or backup log is not.
bool dosPatternSelects(std::string_view pattern, std::string_view hostName);

// A pattern read once, for matching every entry of a directory by the rules above: its two
// FCB fields (blanks for padding, `?` where any byte matches) against a DOS name's key, its two
// parts against a host name that is no 8.3 name. The pattern's bytes must outlive it.
class DosPattern {
 public:
  explicit DosPattern(std::string_view pattern);
  // The FCB match above for the DOS name of key `key`.
  bool matchesKey(const DosKey& key) const;
  // dosPatternSelects for a host name that is not a valid 8.3 name.
  bool selectsOtherName(std::string_view hostName) const;

 private:
  NameParts parts_;
  // The fields as a key's two numbers (DosKey::head and tail), and which of their bits must
  // match: none of a `?` byte.
  uint64_t head_ = 0, headMask_ = 0;
  uint32_t tail_ = 0, tailMask_ = 0;
};

}  // namespace pc
