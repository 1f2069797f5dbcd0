// The order of two tokens, and of two runs of bytes with the place where they differ.
#include "token_order.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace extreme_rows {
namespace {

// Two whole tokens as the tracker orders them: by length, then by compare_bytes.
std::strong_ordering compare_tokens(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return a.size() <=> b.size();
  // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): the length goes with the bytes.
  return compare_bytes(a.data(), b.data(), a.size()).sign <=> 0;
}

struct order_case {
  std::string a;
  std::string b;
  std::strong_ordering expected;
};

std::vector<order_case> order_cases() {
  const std::string long_a = std::string(300, '7') + "1";
  const std::string long_b = std::string(300, '7') + "2";
  // Two tokens longer than the first run of a comparison, alike up to their last byte.
  const std::string wide_a = std::string(std::size_t{200} * 1024, '3') + "a";
  const std::string wide_b = std::string(std::size_t{200} * 1024, '3') + "b";
  return {
      {"5", "12", std::strong_ordering::less},
      {"99", "100", std::strong_ordering::less},
      {"129", "123", std::strong_ordering::greater},
      {"7", "7", std::strong_ordering::equal},
      {"007", "10", std::strong_ordering::greater},
      {"-5", "7", std::strong_ordering::greater},
      {"a", "9", std::strong_ordering::greater},
      {std::string("\x7f"), std::string("\x80"), std::strong_ordering::less},
      {std::string("\xff"), std::string("\x01"), std::strong_ordering::greater},
      {std::string("1\0"
                   "2",
                   3),
       std::string("1\0"
                   "1",
                   3),
       std::strong_ordering::greater},
      {long_a, long_b, std::strong_ordering::less},
      {wide_b, wide_a, std::strong_ordering::greater},
      {wide_a, wide_a, std::strong_ordering::equal},
  };
}

std::string name_of(std::strong_ordering order) {
  if (std::is_lt(order))
    return "less";
  if (std::is_gt(order))
    return "greater";
  return "equal";
}

TEST(token_order, ranks_in_memory) {
  for (const auto& c : order_cases())
    EXPECT_EQ(name_of(compare_tokens(c.a, c.b)), name_of(c.expected))
        << c.a.substr(0, 20) << " against " << c.b.substr(0, 20);
}

// The first difference at every position, across the steps in which it is looked for, and
// runs that are equal to the end.
TEST(token_order, finds_the_sign_and_place_of_the_first_difference) {
  for (const std::size_t length : {1U, 2U, 255U, 256U, 257U, 1000U}) {
    const std::string base(length, '5');
    EXPECT_EQ(compare_bytes(base.data(), base.data(), length).sign, 0) << length;
    EXPECT_EQ(compare_bytes(base.data(), base.data(), length).common_prefix, length) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = '\x80';  // above '5' only when read as unsigned
      const mismatch below = compare_bytes(base.data(), other.data(), length);
      const mismatch above = compare_bytes(other.data(), base.data(), length);
      ASSERT_EQ(below.sign, -1) << length << " at " << at;
      ASSERT_EQ(above.sign, 1) << length << " at " << at;
      ASSERT_EQ(below.common_prefix, at) << length;
      ASSERT_EQ(above.common_prefix, at) << length;
    }
  }
}

}  // namespace
}  // namespace extreme_rows
