/*
 * Builds the period title, padded with blanks.
 */
#include "report/bulletin_title.h"

namespace doorrpt {

std::string periodTitle(int days, size_t width) {
  std::string title = " TOP 20 BBS DOORS OF THE LAST ";
  title += days == 1 ? std::string("DAY") : std::to_string(days) + " DAYS";
  title += ": Lumetrix v2.3 Report";
  // A title longer than `width` stays uncut; unguarded, the unsigned subtraction would wrap.
  if (title.size() < width) title.append(width - title.size(), ' ');
  return title;
}

}  // namespace doorrpt
