#include "report/colour_bulletin.h"

#include "report/bar_scaling.h"

namespace doorrpt {

namespace {

constexpr int16_t kEscape = 27;
constexpr int16_t kRule = 205;  // ═
constexpr int16_t kRuleLength = 10;
constexpr int16_t kLeftFrame = 178;   // ▓
constexpr int16_t kRightFrame = 177;  // ▒
constexpr int16_t kBar = 220;         // ▄, also the end cap

// What follows ESC in each control sequence.
constexpr std::string_view kErase = "[2J";
constexpr std::string_view kFrame = "[1;37;47m";     // bright white on light grey
constexpr std::string_view kTitleInk = "[0;34;47m";  // blue on light grey
constexpr std::string_view kBlackInk = "[30m";       // black, background kept
constexpr std::string_view kDefault = "[0m";         // light grey on black
constexpr std::string_view kNameInk = "[0;30;47m";   // black on light grey
constexpr std::string_view kBarInk = "[31;40m";      // red on black
constexpr std::string_view kBandInk = "[37;44m";     // light grey on blue

}  // namespace

void ColourBulletin::open() {
  channels_.openChannel(kChannel, Text(fileName_), Direction::Output);
}

void ColourBulletin::put(const Text& text) {
  channels_.writeText(kChannel, text);
  written_.append(text.bytes());
}

void ColourBulletin::endLine() {
  channels_.endLine(kChannel);
  written_.append("\r\n");
}

void ColourBulletin::writeSequence(std::string_view afterEscape) {
  put(joinText(charFromCode(kEscape), Text(afterEscape)));
}

void ColourBulletin::writeChar(int16_t code) {
  put(charFromCode(code));
}

void ColourBulletin::writeFramedTitle() {
  writeSequence(kFrame);
  writeChar(kLeftFrame);
  writeSequence(kTitleInk);
  put(repeatChar(kRuleLength, charFromCode(kRule)));
  put(Text(title_));
  writeSequence(kBlackInk);
  writeChar(kRightFrame);
  writeSequence(kDefault);
}

void ColourBulletin::writeFirstLine() {
  writeSequence(kErase);
  writeFramedTitle();
  endLine();
}

void ColourBulletin::writeRankLine(const Text& name, Extended scaled) {
  // The label.
  writeSequence(kFrame);
  writeChar(kLeftFrame);
  put(Text(" "));
  writeSequence(kNameInk);
  put(name);
  put(Text(" "));
  writeChar(kRightFrame);
  writeSequence(kDefault);
  put(Text(" "));
  // The bar, the end cap and the band.
  writeSequence(kBarInk);
  put(repeatChar(barLength(scaled), charFromCode(kBar)));
  writeSequence(kDefault);
  writeChar(kBar);
  // The band is made before its colour is written: a band below 0 leaves the line at the cap.
  const Text band = repeatChar(fillLength(scaled), Text(" "));
  writeSequence(kBandInk);
  put(band);
  writeSequence(kDefault);
  endLine();
}

void ColourBulletin::writeClosingLine() {
  writeFramedTitle();
}

void ColourBulletin::close() {
  channels_.closeChannel(kChannel);
}

}  // namespace doorrpt
