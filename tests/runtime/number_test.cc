#include "runtime/number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/extended_values.h"
#include "support/run_failure.h"

namespace {

using doorrpt::add;
using doorrpt::divide;
using doorrpt::Extended;
using doorrpt::multiply;
using doorrpt::nextCount;
using doorrpt::powerOfTen;
using doorrpt::roundToWhole;
using doorrpt::Single;
using doorrpt::subtract;
using doorrpt::Text;
using doorrpt::textToNumber;
using doorrpt::toSingle;
using testing_support::above;
using testing_support::below;
using testing_support::binary;
using testing_support::failureCode;
using testing_support::failureOf;
using testing_support::sameBits;

constexpr Extended kInf = Extended::infinity();
constexpr Extended kNaN = Extended::indefinite();
constexpr Extended kLargest = Extended::fromBits(0x7FFE, UINT64_MAX);
constexpr Extended kSmallestNormal = Extended::fromBits(0x0001, Extended::kLeadingBit);
// The values nearest to 0.1, 0.2 and 0.05.
constexpr Extended kTenth = Extended::fromBits(0x3FFB, 0xCCCCCCCCCCCCCCCD);
constexpr Extended kFifth = Extended::fromBits(0x3FFC, 0xCCCCCCCCCCCCCCCD);
constexpr Extended kTwentieth = Extended::fromBits(0x3FFA, 0xCCCCCCCCCCCCCCCD);

Extended number(const std::string& bytes) {
  return textToNumber(Text(bytes));
}

TEST(TextToNumber, DecimalForm) {
  struct Case {
    std::string text;
    Extended want;
  } cases[] = {
      {"          950", 950},
      {"\t950", 950},
      {"\n950", 950},
      {" \t\n 7", 7},
      {"\r950", 0},
      {"", 0},
      {"     ", 0},
      {"12 34", 12},
      {"1,234", 1},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},
      {"-5", -5},
      {"+5", 5},
      {".5", binary(1, -1)},
      {".", 0},
      {"1.5.2", binary(3, -1)},
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"1E+03", 1000},
      {"1E3x", 1000},
      {"2E-1", kFifth},
      {"5E", 5},
      {"5E+", 5},
      {"5E-", 5},
      {"E5", 0},
      {".E5", 0},
      {"DOOR", 0},
      {"$5", 0},
      {"*5", 0},
      {"000123", 123},
      {"00.05", kTwentieth},
      {"0.000", 0},
      {"0E5000", 0},
      {"0.1", kTenth},
      {"-0.25", binary(-1, -2)},
      {"  1234567", 1234567},
      {"16777217", 16777217},
      {"123456789012345678", 123456789012345678},
      {"1234567890123456789", 1234567890123456780},
      {"12345678901234567890", 12345678901234567800u},
      {"999999999999999999.9", 999999999999999999},  // the 19th digit is dropped, not rounded
      // One division, rounded once: the value nearest to 1.23456789012345678.
      {"123456789012345678E-17", Extended::fromBits(0x3FFF, 0x9E06521462CFDB3A)},
      {"1E400", Extended::fromBits(0x452F, 0xDA763FC8CB9FF9E6)},
      {"1E4931", Extended::fromBits(0x7FFB, 0xAC23C22116CBF8A4)},
      {"1E4932", binary(1, 127)},  // d = 4933
      {"0.1E4933", binary(1, 127)},
      {"-1E5000", binary(-1, 127)},
      {"1E99999", binary(1, 127)},
      {"1E-99999", 0},
      {"1E-4933", 0},
      {"1" + std::string(9999, '0') + "E-10000", 1},  // the exponent's magnitude counts as 9999
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number(c.text), c.want) << '"' << c.text.substr(0, 40) << '"';
  }
}

TEST(TextToNumber, NegativeZeroAndTheSmallestPowers) {
  EXPECT_TRUE(sameBits(number("-"), -Extended()));
  EXPECT_TRUE(sameBits(number("-0.0"), -Extended()));
  EXPECT_TRUE(sameBits(number("-1E-5000"), -Extended()));
  EXPECT_TRUE(sameBits(number("0"), Extended()));
  EXPECT_GT(number("1E-4932"), 0);
  EXPECT_LT(number("1E-4932"), kSmallestNormal);  // a denormal number, not an error
}

TEST(TextToNumber, RadixForms) {
  struct Case {
    std::string text;
    Extended want;
  } cases[] = {
      {"&H10", 16},       {"&hff", 255},     {"&HfF", 255},     {"&HFFFF", -1}, {"&H10000", 0},
      {"&H8000", -32768}, {"&H7FFF", 32767}, {"&H0000010", 16}, {"&B101", 5},   {"&b102", 2},
      {"&O17", 15},       {"&o17", 15},      {"&Q17", 15},      {"&17", 15},    {"&18", 1},
      {"&9", 0},          {"&177777", -1},   {"&200000", 0},    {"&H ", 0},     {"&", 0},
      {"&X1", 0},         {"  &H10", 16},    {"-&H10", 0},      {"&H1G", 1},    {"&HFFFFF1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.text), c.want) << '"' << c.text << '"';
}

TEST(TextToNumber, LongDigitRunsKeepTheirFirst18Digits) {
  EXPECT_EQ(number("98765432109876543299"), multiply(987654321098765432, 100));
  EXPECT_EQ(failureCode([] { number(std::string(Text::kMaxLength, '9')); }), 0);
  EXPECT_EQ(number(std::string(Text::kMaxLength, '9')), binary(1, 127));
}

// An independent reference where long double is the x87 format: the C library's strtold
// rounds correctly to nearest.
TEST(PowerOfTen, IsTheNearestExtendedValue) {
#if DOORRPT_X87_ORACLE
  for (unsigned n = 0; n <= 4932; ++n) {
    const std::string text = "1e" + std::to_string(n);
    ASSERT_TRUE(
        sameBits(powerOfTen(n), testing_support::fromNative(std::strtold(text.c_str(), nullptr))))
        << n;
  }
#endif
  EXPECT_TRUE(sameBits(powerOfTen(27), Extended::exact(false, 7450580596923828125, 27)));
  EXPECT_TRUE(sameBits(powerOfTen(4932), Extended::fromBits(0x7FFE, 0xD72CB2A95C7EF6CD)));
  EXPECT_EQ(powerOfTen(4933), kInf);
  EXPECT_EQ(powerOfTen(100000), kInf);
}

TEST(ToSingle, RoundsToNearestEvenAndRefusesWhatDoesNotFit) {
  struct Case {
    Extended x;
    Single want;
    int code;
  } cases[] = {
      {16777217, 16777216.0f, 0},
      {16777219, 16777220.0f, 0},
      {16777218, 16777218.0f, 0},
      {binary(1, 127), 0x1p127f, 0},
      {FLT_MAX, FLT_MAX, 0},
      {below(binary(0x1FFFFFF, 103)), FLT_MAX, 0},  // just below the tie with 2^128
      {binary(0x1FFFFFF, 103), 0, 6},               // the tie goes to 2^128
      {binary(1, 130), 0, 6},
      {binary(-1, 130), 0, 6},
      {kInf, 0, 6},
      {kNaN, 0, 5},
      {binary(1, -200), 0.0f, 0},  // underflow is no error
      {binary(1, -149), 0x1p-149f, 0},
      {binary(1, -150), 0.0f, 0},  // denormal ties, to even
      {binary(3, -150), 0x1p-148f, 0},
      {binary(5, -150), 0x1p-148f, 0},
  };
  for (const Case& c : cases) {
    Single got = -1;
    EXPECT_EQ(failureCode([&] { got = toSingle(c.x); }), c.code) << testing::PrintToString(c.x);
    if (c.code == 0) {
      EXPECT_EQ(got, c.want) << testing::PrintToString(c.x);
    }
  }
  EXPECT_EQ(failureCode([] { toSingle(textToNumber(Text("1E39"))); }), 6);
  EXPECT_EQ(toSingle(textToNumber(Text("16777217"))), 16777216.0f);
}

// The direct sum agrees with the extended one bit for bit, on both sides of every bound of the
// exact range and for values outside it.
TEST(NextCount, IsTheExtendedSumStoredInSingle) {
  const Single cases[] = {0.0f,          -0.0f,         1.0f,         -1.0f,        -2.0f,
                          20.0f,         15359.0f,      16777214.0f,  16777215.0f,  16777216.0f,
                          16777218.0f,   -16777215.0f,  -16777216.0f, -16777218.0f, 0.5f,
                          -0.5f,         1.5f,          0x1p-149f,    FLT_MAX,      -FLT_MAX,
                          2147483648.0f, -2147483904.0f};
  for (Single x : cases) {
    const Single want = toSingle(add(x, 1));
    const Single got = nextCount(x);
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << x;
    EXPECT_EQ(got, want) << x;
  }
  EXPECT_EQ(failureCode([] { nextCount(NAN); }), 5);
  EXPECT_EQ(failureCode([] { nextCount(INFINITY); }), 6);
}

TEST(Arithmetic, SixtyFourBitSignificandTiesToEven) {
  const Extended oneUlp = binary(1, -63);  // one unit in the last place of 1
  const Extended justAboveOne = above(1);
  EXPECT_EQ(add(1, oneUlp), justAboveOne);
  EXPECT_EQ(add(1, binary(1, -64)), 1);                               // tie, to the even 1
  EXPECT_EQ(add(justAboveOne, binary(1, -64)), above(justAboveOne));  // tie, to the even above
  EXPECT_EQ(subtract(1, binary(1, -65)), 1);                          // tie below 1, to the even 1
  EXPECT_EQ(subtract(1, binary(3, -66)), Extended::fromBits(0x3FFE, UINT64_MAX));
  EXPECT_EQ(multiply(justAboveOne, justAboveOne), above(justAboveOne));
  EXPECT_EQ(divide(1, 3), Extended::fromBits(0x3FFD, 0xAAAAAAAAAAAAAAAB));
  EXPECT_EQ(divide(1, 10), kTenth);
}

TEST(Arithmetic, FaultsAndTheirCodes) {
  struct Case {
    const char* what;
    std::function<void()> operation;
    int code;
  } cases[] = {
      {"add overflow", [] { add(kLargest, kLargest); }, 6},
      {"subtract overflow", [] { subtract(-kLargest, kLargest); }, 6},
      {"multiply overflow", [] { multiply(kLargest, 2); }, 6},
      {"divide overflow", [] { divide(kLargest, binary(1, -1)); }, 6},
      {"divide by zero", [] { divide(1, 0); }, 11},
      {"divide by negative zero", [] { divide(-1, -Extended()); }, 11},
      {"zero by zero", [] { divide(0, 0); }, 11},
      {"infinity by infinity", [] { divide(kInf, kInf); }, 11},
      {"infinity times zero", [] { multiply(kInf, 0); }, 5},
      {"infinity less infinity", [] { subtract(kInf, kInf); }, 5},
      {"infinity plus minus infinity", [] { add(kInf, -kInf); }, 5},
      {"underflow", [] { multiply(kSmallestNormal, kSmallestNormal); }, 0},
      {"denormal", [] { divide(kSmallestNormal, 4); }, 0},
      {"largest", [] { add(kLargest, 1); }, 0},
  };
  for (const Case& c : cases) {
    const doorrpt::RunError error = failureOf(c.operation);
    EXPECT_EQ(static_cast<int>(error.code), c.code) << c.what;
    if (c.code != 0) {
      EXPECT_GE(error.location, 200u) << c.what;
      EXPECT_LE(error.location, 299u) << c.what;
    }
  }
}

// Each tie k + 1/2 with what the values just below it, at it and just above it round to.
TEST(RoundToWhole, BelowAtAndAboveEachTie) {
  constexpr int kFails = 99999;
  struct Case {
    int halves;  // the tie is halves / 2
    int below;
    int at;
    int above;
  } cases[] = {
      {1, 0, 0, 1},
      {3, 1, 2, 2},
      {5, 2, 2, 3},
      {125, 62, 62, 63},
      {127, 63, 64, 64},
      {129, 64, 64, 65},
      {63, 31, 32, 32},
      {-1, -1, 0, 0},
      {-3, -2, -2, -1},
      {-5, -3, -2, -2},
      {65533, 32766, 32766, 32767},
      {65535, 32767, kFails, kFails},
      {-65535, -32768, -32768, -32767},
      {-65537, kFails, -32768, -32768},
  };
  auto rounded = [](Extended x) {
    int got = kFails;
    const int code = failureCode([&] { got = roundToWhole(x); });
    return code == 6 ? kFails : (code == 0 ? got : -code);
  };
  for (const Case& c : cases) {
    const Extended tie = binary(c.halves, -1);
    EXPECT_EQ(rounded(below(tie)), c.below) << "below " << c.halves << " / 2";
    EXPECT_EQ(rounded(tie), c.at) << "at " << c.halves << " / 2";
    EXPECT_EQ(rounded(above(tie)), c.above) << "above " << c.halves << " / 2";
  }
}

TEST(RoundToWhole, OtherValues) {
  struct Case {
    Extended x;
    int want;  // 6 stands for the failure where noted
    int code;
  } cases[] = {
      {binary(131069, -2), 32767, 0},  // 32,767.25
      {binary(-131075, -2), 0, 6},     // -32,768.75
      {40000, 0, 6},
      {-Extended(), 0, 0},
      {kInf, 0, 6},
      {-kInf, 0, 6},
      {kNaN, 0, 6},
      {16777216, 0, 6},
      {binary(63, -2), 16, 0},  // 15.75
      {21, 21, 0},
      {-32768, -32768, 0},
      {binary(1, -16445), 0, 0},  // the smallest denormal
  };
  for (const Case& c : cases) {
    int got = 0;
    EXPECT_EQ(failureCode([&] { got = roundToWhole(c.x); }), c.code) << testing::PrintToString(c.x);
    if (c.code == 0) {
      EXPECT_EQ(got, c.want) << testing::PrintToString(c.x);
    }
  }
}

// The bar of a rank: W = 63 * (V / T), the bar is W rounded and the band 64 - W rounded.
TEST(BarArithmetic, TopAndRowValues) {
  struct Case {
    const char* top;
    const char* row;
    Extended scaled;
    int bar;
    int band;
  } cases[] = {
      {"2", "1", binary(63, -1), 32, 32},
      {"126", "1", binary(1, -1), 0, 64},
      {"126", "3", binary(3, -1), 2, 62},
      {"4", "1", binary(63, -2), 16, 48},
      {"3", "1", 21, 21, 43},
      {"42", "43", binary(129, -1), 64, 0},
      {"42", "44", 66, 66, -2},
      {"9", "10", 70, 70, -6},
      {"5", "5", 63, 63, 1},
      {"1", "0", 0, 0, 64},
  };
  for (const Case& c : cases) {
    const Single top = toSingle(textToNumber(Text(c.top)));
    const Single row = toSingle(textToNumber(Text(c.row)));
    const Extended scaled = multiply(divide(row, top), 63);
    EXPECT_EQ(scaled, c.scaled) << c.top << "/" << c.row;
    EXPECT_EQ(roundToWhole(scaled), c.bar) << c.top << "/" << c.row;
    EXPECT_EQ(roundToWhole(subtract(64, scaled)), c.band) << c.top << "/" << c.row;
  }
}

}  // namespace
