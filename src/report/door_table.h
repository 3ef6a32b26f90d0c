// The door table: the one table of the run, a text for each field 0 to 2 of each row, with
// every access checked against the table's current extent. Field 1 of a row is a door's name,
// field 2 its size text; field 0 and row 0 are never used. Also the ranking of its rows.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "runtime/number.h"
#include "runtime/text.h"

namespace doorrpt {

// A table row. Rows are 32-bit so that a table grown past 32,767 rows keeps working where the
// text space's limit has been lifted; in a real run the limit (code 14) stops the scan first,
// near 15,359 entries.
using Row = int32_t;

// The row that a row counter stands for. The counter always holds a whole number, which
// converts exactly; 6 beyond the 32-bit range.
Row rowOf(Single counter);

class DoorTable {
 public:
  static constexpr int16_t kNameField = 1;
  static constexpr int16_t kSizeField = 2;
  static constexpr int16_t kLastField = 2;
  static constexpr Row kInitialLastRow = 100;

  // Rows 0 to 100, every element the empty text.
  DoorTable();

  // The element's text. 9 for a field outside 0 to 2 or a row outside 0 to lastRow(), each
  // index tested against its own range.
  const Text& read(int16_t field, Row row) const;
  // The element holds a copy of `value` from now on. A store to row lastRow() + 1 first adds
  // that row (all its elements empty), so the table grows with the scan; any other row
  // outside the extent, or a field outside 0 to 2, is 9 and adds nothing.
  void store(int16_t field, Row row, const Text& value);
  // The same store, with the same checks and failures, of a text made for the table: its copy's
  // room is taken as the copy would take it, but `value` itself moves in, so the text is not
  // made twice.
  void store(int16_t field, Row row, Text&& value);
  // The element itself, for the ranking's moves; 9 outside the extent as for read.
  Text& element(int16_t field, Row row);

  Row lastRow() const { return lastRow_; }

 private:
  friend void rankDoors(DoorTable& table, Single bound);
  // Rows 1 to order.size() take the names and size texts that rows order[0], order[1], ... held
  // (a permutation of those rows); field 0 stays. Moves make no new texts, so this cannot run
  // out of text space; 9, with nothing moved, when the rows reach past the table.
  void arrange(std::vector<Row> order);

  // Fields 1 and 2 of the rows live in blocks that never move, so a table grown row by row to
  // thousands of rows never copies the rows it holds; a block's rows past lastRow() are empty
  // and out of reach. Field 0, which the report never uses, holds a text only where one was
  // stored or its element taken, so it costs a table of thousands of rows nothing.
  static constexpr Row kBlockRows = 128;
  using Fields = std::array<Text, kLastField>;
  using Block = std::array<Fields, kBlockRows>;
  Text& textAt(int16_t field, Row row) {
    return field == 0 ? fieldZero(row) : (*blocks_[row / kBlockRows])[row % kBlockRows][field - 1];
  }
  const Text& textAt(int16_t field, Row row) const {
    return field == 0 ? fieldZero(row) : (*blocks_[row / kBlockRows])[row % kBlockRows][field - 1];
  }
  Fields& fieldsOf(Row row) { return (*blocks_[row / kBlockRows])[row % kBlockRows]; }
  Text& fieldZero(Row row);
  const Text& fieldZero(Row row) const;

  std::vector<std::unique_ptr<Block>> blocks_;
  std::map<Row, Text> fieldZero_;
  Row lastRow_ = kInitialLastRow;
};

// Orders rows 1 to bound - 1 (the rows that hold the scan's entries) by their size texts,
// greatest first under compareText. Entries with equal size texts keep their listing order,
// and each name moves with its size text. Rows from `bound` on are not touched. O(k log k)
// comparisons for k entries; 9 when a row of that range lies outside the table.
void rankDoors(DoorTable& table, Single bound);

}  // namespace doorrpt
