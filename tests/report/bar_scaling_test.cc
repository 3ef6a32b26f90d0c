// The bar scaling: T and V held in single precision, W and 64 - W in extended precision, each
// length by its own rounding with ties to even; and the blank-name rule.
#include "report/bar_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "report/ranking.h"
#include "report_harness.h"
#include "support/extended_values.h"

namespace {

using doorrpt::DoorTable;
using doorrpt::Extended;
using doorrpt::FailCode;
using doorrpt::Text;
using report_test::failureOf;

// A length, or the code its rounding fails with.
struct Length {
  Length() = default;
  Length(int v) : value(v) {}  // NOLINT: plain lengths read as lengths in the table
  int value = 0;
  std::optional<FailCode> failure;
};
Length fails(FailCode code) {
  Length failed;
  failed.failure = code;
  return failed;
}

struct ScaleCase {
  const char* top;  // rank 1's size text
  const char* row;  // rank 2's size text
  Length bar;
  Length fill;
};

Length measured(int16_t (*length)(Extended), Extended scaled) {
  Length result;
  result.failure = failureOf([&] { result.value = length(scaled); });
  return result;
}

TEST(ScaleBar, TheWallOfTopAndRowValues) {
  const std::vector<ScaleCase> cases = {
      {"2", "1", {32}, {32}},     // W = 31.5, both ties go to even
      {"126", "1", {0}, {64}},    // W = 0.5
      {"126", "3", {2}, {62}},    // W = 1.5
      {"4", "1", {16}, {48}},     // W = 15.75
      {"3", "1", {21}, {43}},     // W = 21
      {"42", "43", {64}, {0}},    // W = 64.5
      {"42", "44", {66}, {-2}},   // W = 66: the band cannot be made (5, in the colour line)
      {"950", "950", {63}, {1}},  // V = T
      {"16777217", "8388608", {32}, {32}},  // T held as 16,777,216: W is exactly 31.5
      {"", "", {0}, {64}},                  // no entries: T = 1, V = 0
      {"0", "0", {0}, {64}},                // every log empty: T = 1
      {"-5", "3", {189}, {-125}},           // T not above 0 is 1
      {"9", "10", {70}, {-6}},              // sizes without alignment
      {"10", "-5", {-32}, {96}},  // W = -31.5: the bar cannot be made (5, in the plain line)
      {"1", "1000", fails(FailCode::Overflow), fails(FailCode::Overflow)},  // W = 63,000
      {"63", "32751", {32751}, {-32687}},  // a bar longer than a text (15, in the plain line)
      {"       1260000", "          10000", {0}, {64}},  // blanks before the digits
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::string("T text \"") + c.top + "\", V text \"" + c.row + "\"");
    DoorTable table;
    table.store(DoorTable::kSizeField, 1, Text(c.top));
    table.store(DoorTable::kSizeField, 2, Text(c.row));
    const Extended scaled = doorrpt::scaleBar(table, 2);
    const Length bar = measured(doorrpt::barLength, scaled);
    const Length fill = measured(doorrpt::fillLength, scaled);
    EXPECT_EQ(bar.failure, c.bar.failure);
    EXPECT_EQ(fill.failure, c.fill.failure);
    if (!c.bar.failure) {
      EXPECT_EQ(bar.value, c.bar.value);
    }
    if (!c.fill.failure) {
      EXPECT_EQ(fill.value, c.fill.value);
    }
  }
}

TEST(ScaleBar, SizeBeyondTheSingleRangeIs6BeforeTheNameIsTouched) {
  for (int rank : {1, 2}) {
    SCOPED_TRACE("1E39 in rank " + std::to_string(rank));
    DoorTable table;
    table.store(DoorTable::kSizeField, 1, Text(rank == 1 ? "1E39" : "5"));
    table.store(DoorTable::kSizeField, 2, Text(rank == 2 ? "1E39" : "5"));
    EXPECT_EQ(failureOf([&] { (void)doorrpt::scaleBar(table, rank); }), FailCode::Overflow);
    EXPECT_TRUE(table.read(DoorTable::kNameField, rank).empty());
  }
}

TEST(ScaleBar, OnlyAnEmptyNameBecomesEightBlanks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "        "}, {"        ", "        "}, {"LORD    ", "LORD    "}, {"X", "X"}};
  for (const auto& [name, after] : cases) {
    SCOPED_TRACE("name \"" + name + "\"");
    DoorTable table;
    table.store(DoorTable::kNameField, 3, Text(name));
    (void)doorrpt::scaleBar(table, 3);
    EXPECT_EQ(table.read(DoorTable::kNameField, 3).bytes(), after);
  }
}

TEST(ScaleBar, ThreeEntriesLeaveNamesBeyondRankTwentyEmpty) {
  DoorTable table;
  for (doorrpt::Row r = 1; r <= 3; ++r) {
    table.store(DoorTable::kNameField, r, Text(report_test::numbered("D", r) + "      "));
    table.store(DoorTable::kSizeField, r, Text(std::to_string(100 - r)));
  }
  for (doorrpt::Row r = 1; r <= doorrpt::kRanksShown; ++r) (void)doorrpt::scaleBar(table, r);
  EXPECT_EQ(table.read(DoorTable::kNameField, 3).bytes(), "D3      ");
  for (doorrpt::Row r = 4; r <= 20; ++r) {
    EXPECT_EQ(table.read(DoorTable::kNameField, r).bytes(), "        ") << "row " << r;
  }
  EXPECT_TRUE(table.read(DoorTable::kNameField, 21).empty());
}

#if DOORRPT_X87_ORACLE
// The x87's rounding of a length, or kOutOfRange where the run fails (6, shown elsewhere).
constexpr int64_t kOutOfRange = int64_t{1} << 40;
int64_t nativeLength(long double scaled) {
  const long double whole = std::nearbyintl(scaled);
  return whole >= -32768 && whole <= 32767 ? static_cast<int64_t>(whole) : kOutOfRange;
}

// W, the bar and the band for sizes T and V, in software and on the x87; the mismatches so far.
struct BarOracle {
  long cases = 0;
  long mismatches = 0;

  void check(doorrpt::Single top, doorrpt::Single value) {
    ++cases;
    const Extended scaled = doorrpt::multiply(doorrpt::divide(value, top), doorrpt::kTopBar);
    volatile long double t = top;
    volatile long double v = value;
    const long double w = v / t * 63;
    const int64_t bar = nativeLength(w);
    const int64_t fill = nativeLength(64 - w);
    const bool same = testing_support::sameBits(scaled, testing_support::fromNative(w)) &&
                      (bar == kOutOfRange || doorrpt::barLength(scaled) == bar) &&
                      (fill == kOutOfRange || doorrpt::fillLength(scaled) == fill);
    if (!same && ++mismatches <= 20) {
      ADD_FAILURE() << "T = " << top << ", V = " << value << ": W "
                    << testing::PrintToString(scaled) << ", the x87 gives "
                    << testing::PrintToString(testing_support::fromNative(w));
    }
  }
};

// Every T and V up to 65,535 for which 63 V / T is a whole number and a half, and a half million
// random sizes of up to 50,000,000 bytes (beyond 2^24, where single precision rounds them).
TEST(BarArithmetic, EveryTieOfSixteenBitSizesAndRandomSizesAsOnTheX87) {
  BarOracle oracle;
  long ties = 0;
  for (int top = 1; top <= 65535; ++top) {
    const int step = top / std::gcd(top, 126);  // 126 V / T is whole just for these V
    for (int value = 0; value <= 65535; value += step) {
      if ((126 * static_cast<int64_t>(value) / top) % 2 == 0) continue;
      ++ties;
      oracle.check(static_cast<doorrpt::Single>(top), static_cast<doorrpt::Single>(value));
    }
  }
  std::mt19937_64 random(1995);
  for (int i = 0; i < 500000; ++i) {
    const auto size = [&random] {
      return doorrpt::toSingle(static_cast<int64_t>(random() % 50'000'001));
    };
    const doorrpt::Single top = size();
    oracle.check(top > 0 ? top : 1, size());
  }
  EXPECT_EQ(oracle.mismatches, 0);
  std::printf("bar: %ld cases, %ld ties of 16-bit sizes\n", oracle.cases, ties);
}
#else
TEST(BarArithmetic, EveryTieOfSixteenBitSizesAndRandomSizesAsOnTheX87) {
  GTEST_SKIP() << "long double is not the x87 format here: no oracle to compare with";
}
#endif

}  // namespace
