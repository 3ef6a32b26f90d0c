#include "report/plain_bulletin.h"

#include "report/bar_scaling.h"

namespace doorrpt {

namespace {

constexpr int16_t kRule = 205;  // ═
constexpr int16_t kRuleLength = 9;
constexpr int16_t kBar = 220;  // ▄

}  // namespace

void PlainBulletin::open() {
  channels_.openChannel(kChannel, Text(fileName_), Direction::Output);
}

void PlainBulletin::writeTitleLine() {
  channels_.writeText(kChannel, Text(" "));
  channels_.writeText(kChannel, repeatChar(kRuleLength, charFromCode(kRule)));
  channels_.writeText(kChannel, Text(title_));
  channels_.endLine(kChannel);
}

void PlainBulletin::writeRankLine(const Text& name, Extended scaled) {
  channels_.writeText(kChannel, Text(" "));
  channels_.writeText(kChannel, name);
  channels_.writeText(kChannel, Text(": "));
  channels_.writeText(kChannel, repeatChar(barLength(scaled), charFromCode(kBar)));
  channels_.endLine(kChannel);
}

void PlainBulletin::close() {
  channels_.closeChannel(kChannel);
}

}  // namespace doorrpt
