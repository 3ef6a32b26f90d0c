#include "runtime/number.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

#include "support/run_failure.h"

namespace {

using doorrpt::add;
using doorrpt::divide;
using doorrpt::Extended;
using doorrpt::multiply;
using doorrpt::powerOfTen;
using doorrpt::roundToWhole;
using doorrpt::Single;
using doorrpt::subtract;
using doorrpt::Text;
using doorrpt::textToNumber;
using doorrpt::toSingle;
using testing_support::failureCode;
using testing_support::failureOf;

constexpr Extended kInf = std::numeric_limits<Extended>::infinity();
constexpr Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();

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
      {".5", 0.5L},
      {".", 0},
      {"1.5.2", 1.5L},
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"1E+03", 1000},
      {"1E3x", 1000},
      {"2E-1", 0.2L},
      {"5E", 5},
      {"5E+", 5},
      {"5E-", 5},
      {"E5", 0},
      {".E5", 0},
      {"DOOR", 0},
      {"$5", 0},
      {"*5", 0},
      {"000123", 123},
      {"00.05", 0.05L},
      {"0.000", 0},
      {"0E5000", 0},
      {"0.1", 0.1L},
      {"-0.25", -0.25L},
      {"  1234567", 1234567},
      {"16777217", 16777217},
      {"123456789012345678", 123456789012345678.0L},
      {"1234567890123456789", 1234567890123456780.0L},
      {"12345678901234567890", 12345678901234567800.0L},
      {"999999999999999999.9", 999999999999999999.0L},   // the 19th digit is dropped, not rounded
      {"123456789012345678E-17", 1.23456789012345678L},  // one division, rounded once
      {"1E400", 1e400L},
      {"1E4931", 1e4931L},
      {"1E4932", 0x1p127L},  // d = 4933
      {"0.1E4933", 0x1p127L},
      {"-1E5000", -0x1p127L},
      {"1E99999", 0x1p127L},
      {"1E-99999", 0},
      {"1E-4933", 0},
      {"1" + std::string(9999, '0') + "E-10000", 1},  // the exponent's magnitude counts as 9999
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number(c.text), c.want) << '"' << c.text.substr(0, 40) << '"';
  }
}

TEST(TextToNumber, NegativeZeroAndTheSmallestPowers) {
  EXPECT_TRUE(std::signbit(number("-")));
  EXPECT_TRUE(std::signbit(number("-0.0")));
  EXPECT_TRUE(std::signbit(number("-1E-5000")));
  EXPECT_FALSE(std::signbit(number("0")));
  EXPECT_GT(number("1E-4932"), 0);
  EXPECT_LT(number("1E-4932"), LDBL_MIN);  // a denormal number, not an error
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
  EXPECT_EQ(number("98765432109876543299"), 987654321098765432.0L * 100);
  EXPECT_EQ(failureCode([] { number(std::string(Text::kMaxLength, '9')); }), 0);
  EXPECT_EQ(number(std::string(Text::kMaxLength, '9')), 0x1p127L);
}

// An independent reference: the C library's strtold rounds correctly to nearest.
TEST(PowerOfTen, IsTheNearestExtendedValue) {
  for (unsigned n = 0; n <= 4932; ++n) {
    const std::string text = "1e" + std::to_string(n);
    ASSERT_EQ(powerOfTen(n), std::strtold(text.c_str(), nullptr)) << n;
  }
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
      {0x1p127L, 0x1p127f, 0},
      {FLT_MAX, FLT_MAX, 0},
      {std::nextafter(0x1.ffffffp127L, 0.0L), FLT_MAX, 0},  // just below the tie with 2^128
      {0x1.ffffffp127L, 0, 6},                              // the tie goes to 2^128
      {1e39L, 0, 6},
      {-1e39L, 0, 6},
      {kInf, 0, 6},
      {kNaN, 0, 5},
      {1e-50L, 0.0f, 0},  // underflow is no error
      {0x1p-149L, 0x1p-149f, 0},
  };
  for (const Case& c : cases) {
    Single got = -1;
    EXPECT_EQ(failureCode([&] { got = toSingle(c.x); }), c.code) << static_cast<double>(c.x);
    if (c.code == 0) {
      EXPECT_EQ(got, c.want) << static_cast<double>(c.x);
    }
  }
  EXPECT_EQ(failureCode([] { toSingle(textToNumber(Text("1E39"))); }), 6);
  EXPECT_EQ(toSingle(textToNumber(Text("16777217"))), 16777216.0f);
}

TEST(Arithmetic, SixtyFourBitSignificandTiesToEven) {
  const Extended oneUlp = 0x1p-63L;  // one unit in the last place of 1
  EXPECT_EQ(add(1, oneUlp), 1 + oneUlp);
  EXPECT_EQ(add(1, oneUlp / 2), 1);                        // tie, to the even 1
  EXPECT_EQ(add(1 + oneUlp, oneUlp / 2), 1 + 2 * oneUlp);  // tie, to the even neighbour above
  EXPECT_EQ(subtract(1, oneUlp / 4), 1 - oneUlp / 4);
  EXPECT_EQ(multiply(1 + oneUlp, 1 + oneUlp), 1 + 2 * oneUlp);
  EXPECT_EQ(divide(1, 3), 1.0L / 3);
  EXPECT_EQ(divide(1, 10), 0.1L);
}

TEST(Arithmetic, FaultsAndTheirCodes) {
  struct Case {
    const char* what;
    std::function<void()> operation;
    int code;
  } cases[] = {
      {"add overflow", [] { add(LDBL_MAX, LDBL_MAX); }, 6},
      {"subtract overflow", [] { subtract(-LDBL_MAX, LDBL_MAX); }, 6},
      {"multiply overflow", [] { multiply(LDBL_MAX, 2); }, 6},
      {"divide overflow", [] { divide(LDBL_MAX, 0.5L); }, 6},
      {"divide by zero", [] { divide(1, 0); }, 11},
      {"divide by negative zero", [] { divide(-1, -0.0L); }, 11},
      {"zero by zero", [] { divide(0, 0); }, 11},
      {"infinity by infinity", [] { divide(kInf, kInf); }, 11},
      {"infinity times zero", [] { multiply(kInf, 0); }, 5},
      {"infinity less infinity", [] { subtract(kInf, kInf); }, 5},
      {"infinity plus minus infinity", [] { add(kInf, -kInf); }, 5},
      {"underflow", [] { multiply(LDBL_MIN, LDBL_MIN); }, 0},
      {"denormal", [] { divide(LDBL_MIN, 4); }, 0},
      {"largest", [] { add(LDBL_MAX, 1); }, 0},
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
    Extended tie;
    int below;
    int at;
    int above;
  } cases[] = {
      {0.5L, 0, 0, 1},
      {1.5L, 1, 2, 2},
      {2.5L, 2, 2, 3},
      {62.5L, 62, 62, 63},
      {63.5L, 63, 64, 64},
      {64.5L, 64, 64, 65},
      {31.5L, 31, 32, 32},
      {-0.5L, -1, 0, 0},
      {-1.5L, -2, -2, -1},
      {-2.5L, -3, -2, -2},
      {32766.5L, 32766, 32766, 32767},
      {32767.5L, 32767, kFails, kFails},
      {-32767.5L, -32768, -32768, -32767},
      {-32768.5L, kFails, -32768, -32768},
  };
  auto rounded = [](Extended x) {
    int got = kFails;
    const int code = failureCode([&] { got = roundToWhole(x); });
    return code == 6 ? kFails : (code == 0 ? got : -code);
  };
  for (const Case& c : cases) {
    const double tie = static_cast<double>(c.tie);
    EXPECT_EQ(rounded(std::nextafter(c.tie, -kInf)), c.below) << "below " << tie;
    EXPECT_EQ(rounded(c.tie), c.at) << "at " << tie;
    EXPECT_EQ(rounded(std::nextafter(c.tie, kInf)), c.above) << "above " << tie;
  }
}

TEST(RoundToWhole, OtherValues) {
  struct Case {
    Extended x;
    int want;  // 6 stands for the failure where noted
    int code;
  } cases[] = {
      {32767.4L, 32767, 0}, {-32768.6L, 0, 6}, {40000, 0, 6},       {-0.0L, 0, 0},
      {kInf, 0, 6},         {-kInf, 0, 6},     {kNaN, 0, 6},        {16777216, 0, 6},
      {15.75L, 16, 0},      {21, 21, 0},       {-32768, -32768, 0},
  };
  for (const Case& c : cases) {
    int got = 0;
    EXPECT_EQ(failureCode([&] { got = roundToWhole(c.x); }), c.code) << static_cast<double>(c.x);
    if (c.code == 0) {
      EXPECT_EQ(got, c.want) << static_cast<double>(c.x);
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
      {"2", "1", 31.5L, 32, 32},  {"126", "1", 0.5L, 0, 64}, {"126", "3", 1.5L, 2, 62},
      {"4", "1", 15.75L, 16, 48}, {"3", "1", 21, 21, 43},    {"42", "43", 64.5L, 64, 0},
      {"42", "44", 66, 66, -2},   {"9", "10", 70, 70, -6},   {"5", "5", 63, 63, 1},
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

#if defined(__i386__) || defined(__x86_64__)
TEST(SetUpArithmetic, RestoresNearestAndTheFullSignificand) {
  fpu_control_t word;
  _FPU_GETCW(word);
  const fpu_control_t narrowed = static_cast<fpu_control_t>((word & ~_FPU_EXTENDED) | _FPU_DOUBLE);
  _FPU_SETCW(narrowed);
  std::fesetround(FE_UPWARD);
  volatile Extended one = 1;
  volatile Extended oneUlp = 0x1p-63L;
  EXPECT_EQ(one + oneUlp, 1 + 0x1p-52L);  // shows the narrowed state took hold

  doorrpt::setUpArithmetic();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(one + oneUlp, 1 + 0x1p-63L);
  EXPECT_EQ(add(1, 0x1p-64L), 1);
  fpu_control_t after;
  _FPU_GETCW(after);
  EXPECT_EQ(after & _FPU_EXTENDED, _FPU_EXTENDED);
}
#endif

}  // namespace
