/*
 * Hands out a ranked door as views of the table's bytes, and turns such bytes into owned UTF-8
 * names and digit strings.
 */
#include "report/ranking.h"

#include "pc/cp437.h"

namespace doorrpt {

RankedDoor Ranking::door(Row rank) const {
  RankedDoor door{table_->read(DoorTable::kNameField, rank).bytes(),
                  table_->read(DoorTable::kSizeField, rank).bytes()};
  // Calling an empty std::function throws, so growth without one leaves the days empty.
  if (daily_ && measure_.growth) door.daily = daily_(door.name);
  return door;
}

std::string shownName(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  std::string out;
  // Where char is signed, bytes from 128 up would be negative without the cast.
  for (char c : cp437) out += pc::glyphUtf8(static_cast<uint8_t>(c));
  return out;
}

std::string sizeDigits(std::string_view size) {
  const size_t first = size.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size = size.substr(first, size.find_last_not_of(' ') - first + 1);
  if (size.find_first_not_of("0123456789") != std::string_view::npos) return "";
  // "0042" gives "42"; "000" has no significant digit and gives "0".
  const size_t significant = size.find_first_not_of('0');
  return significant == std::string_view::npos ? "0" : std::string(size.substr(significant));
}

}  // namespace doorrpt
