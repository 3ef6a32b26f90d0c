// The colour bulletin "bltg.": the twenty ranks drawn with ECMA-48 colour sequences and code
// page 437 blocks, every line 78 columns wide, written on channel 5. The last line has no
// line end: the file ends with ESC "[0m".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/channels.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace doorrpt {

class ColourBulletin {
 public:
  static constexpr int16_t kChannel = 5;
  static constexpr std::string_view kTitle =
      " TOP 20 BBS DOORS: An Ambervolt Lumetrix v2.3 Activity Report     ";
  static_assert(kTitle.size() == 66);

  // With `title` (kTitle's width, see bulletin_title.h) in place of kTitle, and the file
  // `fileName` (bulletin_names.h) in place of "bltg.".
  explicit ColourBulletin(ChannelTable& channels, std::string_view title = kTitle,
                          std::string_view fileName = "bltg.")
      : channels_(channels), title_(title), fileName_(fileName) {}

  // Channel 5 on the file, created or emptied.
  void open();
  // The erase sequence, then the framed title, then CR LF: 113 bytes.
  void writeFirstLine();
  // The framed name (pieces 1 to 9), then the red bar of barLength(scaled), the end cap, the
  // blue band of fillLength(scaled) blanks, CR LF. Each length is taken when its piece is made:
  // a band below 0 (5) leaves the line ending with the end cap.
  void writeRankLine(const Text& name, Extended scaled);
  // The framed title without the erase sequence and without a line end: 107 bytes.
  void writeClosingLine();
  void close();

  // Every byte written to the file so far, as the file holds them (the web page draws them).
  const std::string& written() const { return written_; }

 private:
  void put(const Text& text);
  void endLine();
  void writeSequence(std::string_view afterEscape);
  void writeChar(int16_t code);
  void writeFramedTitle();

  ChannelTable& channels_;
  std::string title_;
  std::string fileName_;
  std::string written_;
};

}  // namespace doorrpt
