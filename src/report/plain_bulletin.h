// The plain bulletin "blt.": the twenty ranks drawn with code page 437 characters, no escape
// sequences, every line ended by CR LF, written on channel 4.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/channels.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace doorrpt {

class PlainBulletin {
 public:
  static constexpr int16_t kChannel = 4;
  static constexpr std::string_view kTitle =
      " TOP 20 BBS DOORS: An Ambervolt Lumetrix v2.3 Activity Report   ";
  static_assert(kTitle.size() == 64);

  // With `title` (kTitle's width, see bulletin_title.h) in place of kTitle, and the file
  // `fileName` (bulletin_names.h) in place of "blt.".
  explicit PlainBulletin(ChannelTable& channels, std::string_view title = kTitle,
                         std::string_view fileName = "blt.")
      : channels_(channels), title_(title), fileName_(fileName) {}

  // Channel 4 on the file, created or emptied.
  void open();
  // A blank, 205 (═) 9 times, the title, CR LF: 76 bytes.
  void writeTitleLine();
  // A blank, the name unchanged, ": ", 220 (▄) barLength(scaled) times, CR LF. The bar's length
  // is taken only after the first three pieces are written, so a bar that cannot be made
  // (6 beyond the 16-bit range, 15 longer than a text, 5 below 0) leaves the line at ": ".
  void writeRankLine(const Text& name, Extended scaled);
  void close();

 private:
  ChannelTable& channels_;
  std::string title_;
  std::string fileName_;
};

}  // namespace doorrpt
