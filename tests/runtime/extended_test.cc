// The software extended arithmetic against the x87 itself: every operation on a large, repeatable
// set of operands, drawn to hit exact results, ties, denormal results, overflow, invalid operations
// and NaN operands, must give the same bits. Where long double is not the x87 format there is
// no oracle and the comparison is skipped; the value tables of number_test still run there.
#include "runtime/extended.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/number.h"
#include "runtime/text.h"
#include "support/extended_values.h"

namespace {

using doorrpt::Extended;
using doorrpt::Single;
using testing_support::sameBits;

// Operands by bit pattern, drawn from a fixed starting state, so every run and every standard
// library draws the same sequence (mt19937_64 is fully specified).
class Operands {
 public:
  explicit Operands(uint64_t start) : random_(start) {}

  uint64_t bits() { return random_(); }
  uint64_t below(uint64_t n) { return random_() % n; }

  // A value of any kind: mostly finite across the whole range, with the edges (denormals, the
  // largest exponents), zeros, infinities and NaNs well represented.
  Extended any() {
    const uint16_t sign = (bits() & 1) != 0 ? Extended::kSignBit : 0;
    uint16_t field;
    switch (below(8)) {
      case 0:
        field = static_cast<uint16_t>(1 + below(0x7FFE));
        break;
      case 1:
        field = static_cast<uint16_t>(below(80));
        break;  // tiny and denormal
      case 2:
        field = static_cast<uint16_t>(0x7FFE - below(80));
        break;  // near overflow
      case 3:
        return below(4) == 0 ? nan(sign) : Extended::fromBits(sign | 0x7FFF, Extended::kLeadingBit);
      default:
        field = static_cast<uint16_t>(0x3FFF - 70 + below(140));
        break;  // ordinary
    }
    const uint64_t s = significand();
    if (field == 0) return Extended::fromBits(sign, below(3) == 0 ? 0 : s & ~Extended::kLeadingBit);
    return Extended::fromBits(sign | field, s | Extended::kLeadingBit);
  }

  // A finite value near `x` in exponent, so that sums cancel or align with few spare bits.
  Extended near(Extended x) {
    const int field =
        std::clamp<int>(x.exponentField() + static_cast<int>(below(140)) - 70, 1, 0x7FFE);
    const uint16_t sign = (bits() & 1) != 0 ? Extended::kSignBit : 0;
    return Extended::fromBits(static_cast<uint16_t>(sign | field),
                              significand() | Extended::kLeadingBit);
  }

  // A significand whose low bits are often zero: products and sums are then exact or ties.
  uint64_t significand() {
    switch (below(5)) {
      case 0:
        return bits();
      case 1:
        return UINT64_MAX;
      case 2:
        return bits() << below(64);
      default: {
        const int length = 1 + static_cast<int>(below(40));
        return (bits() | 1) << (64 - length);
      }
    }
  }

  Extended nan(uint16_t sign) {
    uint64_t payload = bits() | Extended::kLeadingBit;
    if ((bits() & 1) != 0) payload &= ~(Extended::kLeadingBit >> 1);  // signaling
    if (payload == Extended::kLeadingBit) payload |= 1;               // not an infinity
    return Extended::fromBits(sign | 0x7FFF, payload);
  }

 private:
  std::mt19937_64 random_;
};

#if DOORRPT_X87_ORACLE

using testing_support::fromNative;
using testing_support::native;

// The x87 result and what it says of the operation.
struct Native {
  Extended result;
  bool exact;
};

template <typename Operation>
Native onTheX87(Operation operation) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double r = operation();
  return {fromNative(r), std::fetestexcept(FE_INEXACT) == 0};
}

// Cases seen, by kind, for the summary.
struct Tally {
  long cases = 0;
  long mismatches = 0;
  long exact = 0;
  long denormal = 0;
  long overflow = 0;
  long invalid = 0;
  long nanOperand = 0;
  long ties = 0;  // made ties, counted where they are made

  void count(const char* what, Extended a, Extended b, Extended soft, const Native& hard) {
    ++cases;
    if (a.isNaN() || b.isNaN()) {
      ++nanOperand;
    } else if (hard.result.isNaN()) {
      ++invalid;
    } else if (hard.result.isInfinite() && a.isFinite() && b.isFinite()) {
      ++overflow;
    } else if (hard.result.exponentField() == 0 && !hard.result.isZero()) {
      ++denormal;
    } else if (hard.exact) {
      ++exact;
    }
    if (!sameBits(soft, hard.result)) {
      if (++mismatches <= 20) {
        ADD_FAILURE() << what << " of " << testing::PrintToString(a) << " and "
                      << testing::PrintToString(b) << ": " << testing::PrintToString(soft)
                      << ", the x87 gives " << testing::PrintToString(hard.result);
      }
    }
  }
};

void checkAll(Tally& tally, Extended a, Extended b) {
  volatile long double x = native(a);
  volatile long double y = native(b);
  tally.count("sum", a, b, doorrpt::sum(a, b), onTheX87([&] { return x + y; }));
  tally.count("difference", a, b, doorrpt::difference(a, b), onTheX87([&] { return x - y; }));
  tally.count("product", a, b, doorrpt::product(a, b), onTheX87([&] { return x * y; }));
  tally.count("quotient", a, b, doorrpt::quotient(a, b), onTheX87([&] { return x / y; }));
}

void checkRoundings(Tally& tally, Extended a) {
  volatile long double x = native(a);
  tally.count("whole", a, 0, doorrpt::nearestWhole(a),
              onTheX87([&] { return std::nearbyintl(x); }));
  const Single soft = doorrpt::nearestSingle(a);
  const Native hard = onTheX87([&] { return static_cast<long double>(static_cast<Single>(x)); });
  tally.count("single", a, 0, Extended(soft), hard);
}

TEST(ExtendedAgainstTheX87, RandomOperandsGiveTheSameBits) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  Operands pick(20261222);
  Tally tally;
  constexpr int kRounds = 400000;
  for (int i = 0; i < kRounds; ++i) {
    const Extended a = pick.any();
    checkAll(tally, a, pick.any());
    checkAll(tally, a, -a);  // exact cancellation, infinity less infinity, NaNs of equal payload
    if (a.isFinite()) checkAll(tally, a, pick.near(a));
    checkRoundings(tally, a);
  }
  EXPECT_EQ(tally.mismatches, 0);
  std::printf(
      "random: %ld cases, %ld exact, %ld denormal, %ld overflow, %ld invalid, %ld with a NaN\n",
      tally.cases, tally.exact, tally.denormal, tally.overflow, tally.invalid, tally.nanOperand);
}

// Ties by construction, at every rounding: half a unit in the last place added, products of a
// 33-bit and a 32-bit odd significand, halves of whole numbers, single ties, and the same
// scaled into the denormal range.
TEST(ExtendedAgainstTheX87, TiesGoToEvenAlike) {
  Operands pick(7);
  Tally tally;
  constexpr int kRounds = 100000;
  for (int i = 0; i < kRounds; ++i) {
    const Extended a = pick.near(Extended(1));
    const uint16_t field = a.exponentField();
    const uint16_t sign = a.signAndExponent() & Extended::kSignBit;
    for (int ulpHalves : {1, 3}) {
      // 0.5 or 1.5 units in a's last place
      const Extended half =
          Extended::fromBits(static_cast<uint16_t>(field - 64 + (ulpHalves == 3)),
                             ulpHalves == 1 ? Extended::kLeadingBit : 0xC000000000000000);
      checkAll(tally, a, half);
      checkAll(tally, a, -half);
      tally.ties += 4;
    }
    const uint64_t odd33 = (pick.bits() | 1 | uint64_t{1} << 32) & ((uint64_t{1} << 33) - 1);
    const uint64_t odd32 = (pick.bits() | 1 | uint64_t{1} << 31) & 0xFFFFFFFF;
    const Extended p = Extended::exact(sign != 0, odd33, -32);
    const Extended q = Extended::exact(false, odd32, -31);
    checkAll(tally, p, q);
    // Halves of the smallest denormal: odd33 x 2^-16446 as a product and as a quotient.
    const int32_t shift = 1 + static_cast<int32_t>(pick.below(30));
    const Extended tiny = Extended::exact(false, odd33, shift - 16446);
    checkAll(tally, tiny, Extended::exact(false, 1, -shift));
    checkAll(tally, tiny, Extended::exact(false, 1, shift));
    tally.ties += 3;
    const Extended wholeTie = Extended::exact(sign != 0, 2 * pick.below(1 << 20) + 1, -1);
    checkRoundings(tally, wholeTie);
    const uint64_t singleTie = (pick.bits() | Extended::kLeadingBit) & ~((uint64_t{1} << 40) - 1);
    checkRoundings(tally, Extended::fromBits(a.signAndExponent(), singleTie | uint64_t{1} << 39));
    checkRoundings(tally,
                   Extended::fromBits(static_cast<uint16_t>(sign | (0x3FFF - 126 - pick.below(24))),
                                      singleTie | uint64_t{1} << 39));
    tally.ties += 3;
  }
  EXPECT_EQ(tally.mismatches, 0);
  std::printf("ties: %ld cases, %ld made ties, %ld exact, %ld denormal\n", tally.cases, tally.ties,
              tally.exact, tally.denormal);
}

// The conversion of texts: the whole number of the first 18 digits times or divided by the
// power of ten, once rounded, as the x87 would compute it from the same power.
TEST(ExtendedAgainstTheX87, TextsToNumbers) {
  Operands pick(1995);
  long cases = 0;
  long mismatches = 0;
  std::vector<std::optional<Extended>> powers(4933);  // each worked out once
  for (int i = 0; i < 200013; ++i) {
    const int digits = 1 + static_cast<int>(pick.below(18));
    uint64_t whole = 1 + pick.below(9);
    for (int k = 1; k < digits; ++k) whole = whole * 10 + pick.below(10);
    // Mostly the exponents of sizes and fractions; now and then any of the range.
    const int exponent = pick.below(200) == 0 ? static_cast<int>(pick.below(2 * 4932)) - 4932
                                              : static_cast<int>(pick.below(60)) - 30;
    const int d = digits + exponent;
    if (d >= 4933 || d <= -4933) continue;
    const std::string text = std::to_string(whole) + "E" + std::to_string(exponent);
    const Extended soft = doorrpt::textToNumber(doorrpt::Text(text));
    std::optional<Extended>& power10 = powers[std::abs(exponent)];
    if (!power10) power10 = doorrpt::powerOfTen(std::abs(exponent));
    volatile long double power = native(*power10);
    volatile long double w = static_cast<long double>(whole);
    const long double hard = exponent >= 0 ? w * power : w / power;
    ++cases;
    if (!sameBits(soft, fromNative(hard)) && ++mismatches <= 20) {
      ADD_FAILURE() << text << ": " << testing::PrintToString(soft) << ", the x87 gives "
                    << testing::PrintToString(fromNative(hard));
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::printf("texts: %ld cases\n", cases);
}

#else

TEST(ExtendedAgainstTheX87, RandomOperandsGiveTheSameBits) {
  GTEST_SKIP() << "long double is not the x87 format here: no oracle to compare with";
}

#endif

}  // namespace
