/*
 * Checks a bulletin's base name and derives its file names, commands and keys.
 */
#include "report/bulletin_names.h"

#include <algorithm>

#include "pc/dos_names.h"

namespace doorrpt {

bool isBulletinName(std::string_view name) {
  return !name.empty() && name.size() <= 7 &&
         std::all_of(name.begin(), name.end(), pc::allowedInDosName);
}

// The name is not checked here: `Week` gives `week.`, `weekg.`, `TYPE WEEK.`, `type weekg.`,
// `WEEK`, `WEEKG`.
BulletinNames bulletinNames(std::string_view name) {
  const std::string lower = pc::toLower(name), upper = pc::toUpper(name);
  return {lower + ".", lower + "g.", "TYPE " + upper + ".", "type " + lower + "g.",
          upper,       upper + "G"};
}

}  // namespace doorrpt
