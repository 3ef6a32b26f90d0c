// The bulletins' names: `blt` and `bltg`, or with --bulletin NAME, NAME and NAME followed by
// `g`, so that one folder of a board's links serves several rankings (`doorrpt` writes blt and
// bltg, `doorrpt --days 7 --bulletin week` week and weekg). Both are DOS names without an
// extension, found and replaced by the DOS rules of the run's channels as blt is.
#pragma once

#include <string>
#include <string_view>

namespace doorrpt {

// A NAME --bulletin takes: 1 to 7 characters a DOS name may hold (letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~), no point, so that NAME followed by g is a DOS name too.
bool isBulletinName(std::string_view name);

struct BulletinNames {
  std::string plain;   // the DOS name the plain bulletin is opened by: "blt."
  std::string colour;  // and the colour one's: "bltg."
  // The commands that show them: "TYPE BLT." and "type bltg.".
  std::string showPlain;
  std::string showColour;
  // The two host names a board's other outputs must never overwrite: "BLT", "BLTG" (upper
  // case, as DOS compares names).
  std::string plainKey;
  std::string colourKey;
};

inline constexpr std::string_view kDefaultBulletin = "blt";

// The names of the bulletins of `name` (isBulletinName).
BulletinNames bulletinNames(std::string_view name = kDefaultBulletin);

}  // namespace doorrpt
