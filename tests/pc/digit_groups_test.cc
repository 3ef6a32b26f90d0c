#include "pc/digit_groups.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DigitGroups, CommasBetweenGroupsOfThreeFromTheRight) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"7", "7"},
      {"999", "999"},
      {"1000", "1,000"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
  };
  for (const auto& [digits, grouped] : cases) EXPECT_EQ(pc::groupThousands(digits), grouped);
  EXPECT_EQ(pc::groupThousands(uint64_t{18446744073709551615u}), "18,446,744,073,709,551,615");
  for (uint64_t n : {0ull, 7ull, 999ull, 1000ull, 999999ull, 1000000ull, 1234567ull})
    EXPECT_EQ(pc::groupThousands(n), pc::groupThousands(std::to_string(n))) << n;
}

}  // namespace
