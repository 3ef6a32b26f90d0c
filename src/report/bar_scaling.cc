#include "report/bar_scaling.h"

namespace doorrpt {

namespace {

constexpr int16_t kNameWidth = 8;

}  // namespace

Extended scaleBar(DoorTable& table, Row rank) {
  Single top = toSingle(textToNumber(table.read(DoorTable::kSizeField, 1)));
  if (!(top > 0)) top = 1;  // also for -0, which a size text of "-" gives
  const Single value = toSingle(textToNumber(table.read(DoorTable::kSizeField, rank)));
  const Extended scaled = multiply(divide(value, top), kTopBar);
  if (textLength(table.read(DoorTable::kNameField, rank)) == 0) {
    table.store(DoorTable::kNameField, rank, blankText(kNameWidth));
  }
  return scaled;
}

int16_t barLength(Extended scaled) {
  return roundToWhole(scaled);
}

int16_t fillLength(Extended scaled) {
  return roundToWhole(subtract(kBarAndBand, scaled));
}

}  // namespace doorrpt
