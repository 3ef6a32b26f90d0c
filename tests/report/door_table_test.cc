// The door table's checked access and growth, and the ranking's order.
#include "report/door_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "report_harness.h"
#include "runtime/text.h"
#include "support/run_failure.h"

namespace {

using doorrpt::DoorTable;
using doorrpt::FailCode;
using doorrpt::Row;
using doorrpt::Text;
using report_test::failureOf;

struct Index {
  int16_t field;
  Row row;
  bool inside;
};

TEST(DoorTable, AccessChecksEachIndexAgainstItsOwnRange) {
  const std::vector<Index> cases = {
      {0, 0, true},    {2, 100, true}, {1, 1, true},    {3, 1, false},      {-1, 1, false},
      {1, 101, false}, {1, -1, false}, {2, 101, false}, {-32768, 0, false}, {0, -2147483647, false},
  };
  for (const Index& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " row " + std::to_string(c.row));
    DoorTable table;
    const auto expected = c.inside ? std::nullopt : std::optional(FailCode::SubscriptOutOfRange);
    EXPECT_EQ(failureOf([&] { (void)table.read(c.field, c.row); }), expected);
    EXPECT_EQ(failureOf([&] { (void)table.element(c.field, c.row); }), expected);
    if (c.inside) {
      EXPECT_TRUE(table.read(c.field, c.row).empty());
    }
  }
}

TEST(DoorTable, StoreToTheRowAfterTheLastAddsIt) {
  DoorTable table;
  EXPECT_EQ(table.lastRow(), 100);
  table.store(DoorTable::kNameField, 101, Text("NEW     "));
  EXPECT_EQ(table.lastRow(), 101);
  EXPECT_EQ(table.read(DoorTable::kNameField, 101).bytes(), "NEW     ");
  EXPECT_TRUE(table.read(DoorTable::kSizeField, 101).empty());
  table.store(DoorTable::kSizeField, 101, Text("5"));  // a row already there: no new row
  EXPECT_EQ(table.lastRow(), 101);

  // Beyond the row after the last, or a bad field: 9, and the table stays as it was.
  EXPECT_EQ(failureOf([&] { table.store(1, 103, Text("X")); }), FailCode::SubscriptOutOfRange);
  EXPECT_EQ(failureOf([&] { table.store(3, 102, Text("X")); }), FailCode::SubscriptOutOfRange);
  EXPECT_EQ(failureOf([&] { table.store(1, -1, Text("X")); }), FailCode::SubscriptOutOfRange);
  EXPECT_EQ(table.lastRow(), 101);
  EXPECT_EQ(failureOf([&] { (void)table.read(1, 102); }), FailCode::SubscriptOutOfRange);
}

// A table grown row by row past several thousand rows keeps every row where it was stored.
TEST(DoorTable, GrowsRowByRowWithEveryRowInItsPlace) {
  DoorTable table;
  for (Row r = 101; r <= 3100; ++r) table.store(DoorTable::kSizeField, r, Text(std::to_string(r)));
  EXPECT_EQ(table.lastRow(), 3100);
  for (Row r = 101; r <= 3100; ++r) {
    ASSERT_EQ(table.read(DoorTable::kSizeField, r).bytes(), std::to_string(r));
    ASSERT_TRUE(table.read(DoorTable::kNameField, r).empty());
  }
  EXPECT_EQ(failureOf([&] { (void)table.read(1, 3101); }), FailCode::SubscriptOutOfRange);
}

TEST(DoorTable, StoredTextsAreCopies) {
  DoorTable table;
  Text name("LORD    ");
  table.store(DoorTable::kNameField, 1, name);
  name = Text("CHANGED ");
  EXPECT_EQ(table.read(DoorTable::kNameField, 1).bytes(), "LORD    ");
}

// A text made for the table and moved in fails where a copy of it would: into an empty element
// or a new row it needs room, over a text it reuses that text's, and the empty text needs none.
TEST(DoorTable, AStoreOfAMadeTextTakesTheRoomOfACopy) {
  struct Case {
    const char* what;
    Row row;
    const char* value;
    doorrpt::Location place;  // 0: fits in a full text space
  };
  const std::vector<Case> cases = {
      {"an empty element", 5, "X", 108},
      {"a new row", 101, "X", 104},
      {"over a text", 1, "X", 0},
      {"the empty text into an empty element", 5, "", 0},
      {"the empty text over a text", 1, "", 0},
      {"the empty text as a new row", 101, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool moved : {false, true}) {
      DoorTable table;
      table.store(DoorTable::kNameField, 1, Text("OLD"));
      Text value(c.value);
      doorrpt::TextSpace::LimitGuard full(doorrpt::TextSpace::live());
      const doorrpt::RunError error = testing_support::failureOf([&] {
        if (moved)
          table.store(DoorTable::kNameField, c.row, std::move(value));
        else
          table.store(DoorTable::kNameField, c.row, static_cast<const Text&>(value));
      });
      EXPECT_EQ(error.location, c.place) << (moved ? "moved" : "copied");
      // A store that fails leaves the table as it was.
      EXPECT_EQ(table.lastRow(), c.row == 101 && c.place == 0 ? 101 : 100);
      if (c.row <= table.lastRow()) {
        EXPECT_EQ(table.read(DoorTable::kNameField, c.row).bytes(),
                  c.place != 0 ? (c.row == 1 ? "OLD" : "") : c.value);
      }
    }
  }
}

// Fills rows 1 to sizes.size() with the names E1, E2, ... and the given size texts.
DoorTable filled(const std::vector<std::string>& sizes) {
  DoorTable table;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto row = static_cast<Row>(i + 1);
    table.store(DoorTable::kNameField, row, Text(report_test::numbered("E", i + 1)));
    table.store(DoorTable::kSizeField, row, Text(sizes[i]));
  }
  return table;
}

std::vector<std::string> namesInOrder(const DoorTable& table, size_t count) {
  std::vector<std::string> names;
  for (size_t i = 1; i <= count; ++i) {
    names.emplace_back(table.read(DoorTable::kNameField, static_cast<Row>(i)).bytes());
  }
  return names;
}

struct RankCase {
  const char* what;
  std::vector<std::string> sizes;   // in listing order
  std::vector<std::string> ranked;  // names, greatest size text first
};

TEST(RankDoors, OrdersBySizeTextBytesGreatestFirst) {
  const std::vector<RankCase> cases = {
      {"aligned sizes: 950, 80 and 1,200",
       {"          950", "           80", "        1200"},
       {"E3", "E1", "E2"}},
      {"a blank ranks below a digit", {"  950", " 1200"}, {"E2", "E1"}},
      {"capitals rank below small letters", {"LOG", "log", "Log"}, {"E2", "E3", "E1"}},
      {"bytes above 127 rank above all", {"z", "\x80", "9", "\xff"}, {"E4", "E2", "E1", "E3"}},
      {"a leading part ranks below the longer text", {"LO", "LOG", "L"}, {"E2", "E1", "E3"}},
      {"without alignment 9 ranks above 10", {"10", "9"}, {"E2", "E1"}},
      {"an empty size ranks below every other", {"", " ", "0"}, {"E3", "E2", "E1"}},
      {"equal sizes keep their listing order",
       {"5", "7", "5", "7", "5"},
       {"E2", "E4", "E1", "E3", "E5"}},
      {"already descending", {"3", "2", "1"}, {"E1", "E2", "E3"}},
      {"ascending", {"1", "2", "3", "4"}, {"E4", "E3", "E2", "E1"}},
      {"one entry", {"42"}, {"E1"}},
      {"a subdirectory's <DIR> ranks above digits", {"     12345", "<DIR>    "}, {"E2", "E1"}},
  };
  for (const RankCase& c : cases) {
    SCOPED_TRACE(c.what);
    DoorTable table = filled(c.sizes);
    doorrpt::rankDoors(table, static_cast<doorrpt::Single>(c.sizes.size() + 1));
    EXPECT_EQ(namesInOrder(table, c.sizes.size()), c.ranked);
    // Each name still has its own size text.
    for (size_t i = 1; i <= c.sizes.size(); ++i) {
      const std::string name(table.read(DoorTable::kNameField, static_cast<Row>(i)).bytes());
      const size_t listed = std::stoul(name.substr(1));
      EXPECT_EQ(table.read(DoorTable::kSizeField, static_cast<Row>(i)).bytes(),
                c.sizes[listed - 1]);
    }
  }
}

TEST(RankDoors, NoEntriesLeavesTheTableEmpty) {
  DoorTable table;
  doorrpt::rankDoors(table, 1);
  for (Row r = 0; r <= 100; ++r) {
    EXPECT_TRUE(table.read(DoorTable::kNameField, r).empty());
    EXPECT_TRUE(table.read(DoorTable::kSizeField, r).empty());
  }
}

TEST(RankDoors, ManyEntriesRankWithoutErrorAndKeepTiesInListingOrder) {
  for (size_t count : {98u, 99u, 100u, 150u}) {
    SCOPED_TRACE(std::to_string(count) + " entries");
    std::vector<std::string> sizes;  // eleven distinct sizes, so most entries tie
    for (size_t i = 0; i < count; ++i) {
      sizes.push_back(std::string(6, ' ') + std::to_string(1000 + (i * 7) % 11));
    }
    DoorTable table = filled(sizes);
    ASSERT_EQ(failureOf([&] { doorrpt::rankDoors(table, static_cast<float>(count + 1)); }),
              std::nullopt);
    for (size_t i = 1; i < count; ++i) {
      const auto upper = static_cast<Row>(i);
      const auto lower = static_cast<Row>(i + 1);
      const auto order = doorrpt::compareText(table.read(2, upper), table.read(2, lower));
      ASSERT_NE(order, doorrpt::Order::Less) << "rows " << i << " and " << i + 1;
      if (order == doorrpt::Order::Equal) {
        const std::string a(table.read(1, upper).bytes());
        const std::string b(table.read(1, lower).bytes());
        ASSERT_LT(std::stoul(a.substr(1)), std::stoul(b.substr(1))) << a << " before " << b;
      }
    }
    if (count < 100) {  // the row after the entries is not touched
      EXPECT_TRUE(table.read(DoorTable::kNameField, static_cast<Row>(count + 1)).empty());
    }
  }
}

// The table of `sizes` ranks as a stable sort by compareText ranks them.
void expectRankedAsAStableSort(const std::vector<std::string>& sizes) {
  std::vector<size_t> want(sizes.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = i;
  std::stable_sort(want.begin(), want.end(), [&](size_t a, size_t b) {
    return doorrpt::compareText(Text(sizes[a]), Text(sizes[b])) == doorrpt::Order::Greater;
  });
  DoorTable table = filled(sizes);
  doorrpt::rankDoors(table, static_cast<doorrpt::Single>(sizes.size() + 1));
  for (size_t i = 0; i < want.size(); ++i) {
    const auto row = static_cast<Row>(i + 1);
    ASSERT_EQ(table.read(DoorTable::kNameField, row).bytes(),
              report_test::numbered("E", want[i] + 1))
        << "rank " << i + 1;
    ASSERT_EQ(table.read(DoorTable::kSizeField, row).bytes(), sizes[want[i]]);
  }
}

// Thousands of entries of texts of every kind (zero and high bytes, leading parts of one
// another, and one set with texts past 16 bytes) rank as a stable sort by compareText ranks them.
TEST(RankDoors, ManyTextsRankAsAStableSortByTheTextComparison) {
  for (size_t longest : {16u, 20u}) {
    SCOPED_TRACE("texts of up to " + std::to_string(longest) + " bytes");
    std::vector<std::string> sizes;
    // The standard's Mersenne twister: the same sequence on every machine and library.
    std::mt19937 random(2027);
    auto next = [&] { return static_cast<uint32_t>(random()); };
    const char bytes[] = {'\0', ' ', '0', '1', '9', 'A', 'a', '\x7f', '\x80', '\xff'};
    for (size_t i = 0; i < 3000; ++i) {
      std::string text(next() % (longest + 1), ' ');
      for (char& c : text) c = bytes[next() % 4 == 0 ? next() % sizeof bytes : 2 + next() % 3];
      sizes.push_back(i % 7 == 3 ? sizes[next() % sizes.size()] : text);
    }
    expectRankedAsAStableSort(sizes);
  }
}

// Texts of blanks and digits alone, as a listing's sizes are, of every length up to 16 bytes
// and leading parts of one another; and the same with one text holding a byte between the
// blank and the digits, which ranks as a byte of its own.
TEST(RankDoors, SizesOfBlanksAndDigitsRankAsTheTextComparison) {
  for (const char* odd : {"", "   12/4"}) {
    SCOPED_TRACE(std::string("odd text: ") + odd);
    std::vector<std::string> sizes;
    std::mt19937 random(2027);
    auto next = [&] { return static_cast<uint32_t>(random()); };
    for (size_t i = 0; i < 3000; ++i) {
      std::string text(next() % 17, ' ');
      const size_t blanks = next() % (text.size() + 1);
      for (size_t c = blanks; c < text.size(); ++c) text[c] = static_cast<char>('0' + next() % 10);
      if (next() % 8 == 0 && !text.empty()) text[next() % text.size()] = ' ';
      sizes.push_back(i % 5 == 3 ? sizes[next() % sizes.size()] : text);
    }
    if (*odd) {
      sizes.insert(sizes.begin() + 1500, {"   12 4", odd, "   1204", "   12"});
    }
    expectRankedAsAStableSort(sizes);
  }
}

TEST(RankDoors, BoundBeyondTheTableIs9AndMovesNothing) {
  DoorTable table = filled({"1", "2", "3"});
  EXPECT_EQ(failureOf([&] { doorrpt::rankDoors(table, 200); }), FailCode::SubscriptOutOfRange);
  EXPECT_EQ(namesInOrder(table, 3), (std::vector<std::string>{"E1", "E2", "E3"}));
}

}  // namespace
