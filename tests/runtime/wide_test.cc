// The 128-bit whole numbers under the extended arithmetic, on every target: products worked out
// by hand, and divisions checked by multiplying back, with operands drawn to need the corrections
// of a quotient digit's first estimate.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/extended.h"

namespace {

using doorrpt::Wide;
using doorrpt::WideDivision;

constexpr uint64_t kMax = UINT64_MAX;

TEST(WideArithmetic, ProductsOfTheHalvesCarryIntoTheHighHalf) {
  struct Case {
    uint64_t a, b;
    Wide product;
  };
  const Case cases[] = {
      {kMax, kMax, {0xFFFFFFFFFFFFFFFE, 1}},
      {kMax, 1, {0, kMax}},
      {uint64_t{1} << 32, uint64_t{1} << 32, {1, 0}},
      {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
      {uint64_t{1} << 63, 2, {1, 0}},
      {0x123456789ABCDEF0, 0x0FEDCBA987654321, {0x0121FA00AD77D742, 0x2236D88FE5618CF0}},
      {0, kMax, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wide::product(c.a, c.b), c.product) << std::hex << c.a << " x " << c.b;
    EXPECT_EQ(Wide::product(c.b, c.a), c.product) << std::hex << c.b << " x " << c.a;
  }
}

TEST(WideArithmetic, AdditionSubtractionAndShiftsCrossTheHalves) {
  EXPECT_EQ(Wide(kMax) + 1, Wide(1, 0));
  EXPECT_EQ(Wide(1, 0) - 1, Wide(kMax));
  EXPECT_EQ(Wide(0) - 1, Wide(kMax, kMax));  // modulo 2^128
  EXPECT_EQ(Wide(0x8000000000000001) << 1, Wide(1, 2));
  EXPECT_EQ(Wide(1) << 127, Wide(uint64_t{1} << 63, 0));
  EXPECT_EQ(Wide(3, 0) >> 1, Wide(1, uint64_t{1} << 63));
  EXPECT_EQ(Wide(kMax, kMax) >> 127, Wide(1));
  EXPECT_EQ(Wide(kMax, kMax).lowBits(65), Wide(1, kMax));
  EXPECT_EQ(Wide(kMax, kMax).lowBits(3), Wide(7));
  EXPECT_LT(Wide(0, kMax), Wide(1, 0));
  EXPECT_GT(Wide(2, 0), Wide(1, kMax));
}

// quotient x divisor + remainder is the dividend for every quotient and remainder < divisor.
TEST(WideArithmetic, DivisionUndoesTheProduct) {
  std::mt19937_64 random(128);
  const auto divisor = [&random]() -> uint64_t {
    const uint64_t bits = random();
    switch (random() % 6) {
      case 0:
        return bits | 0xFFFFFFFF;  // the low digit at its largest
      case 1:
        return (bits | 1) << 32;  // the low digit 0
      case 2:
        return (bits >> (random() % 64)) | 1;  // short: a large normalising shift
      case 3:
        return bits | uint64_t{1} << 63;
      default:
        return bits == 0 ? 1 : bits;
    }
  };
  for (int i = 0; i < 300000; ++i) {
    const uint64_t d = divisor();
    const uint64_t q = random() % 4 == 0 ? kMax - random() % 3 : random();
    const uint64_t r = random() % 4 == 0 ? d - 1 : random() % d;
    const Wide dividend = Wide::product(q, d) + r;
    ASSERT_EQ(doorrpt::quotientAndRemainder(dividend, d), (WideDivision{q, r}))
        << std::hex << q << " x " << d << " + " << r;
  }
}

}  // namespace
