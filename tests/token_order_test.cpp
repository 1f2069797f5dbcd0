// The order of two tokens, wherever their bytes are kept.
#include "token_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_source.hpp"

namespace extreme_rows {
namespace {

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

// The places a token's bytes can be in, to be compared in every pairing.
enum class place { memory, held_whole, held_in_small_chunks, in_the_input };

token make_token(const std::string& bytes, std::uint64_t offset, place where) {
  token t{offset, bytes.size(), nullptr, nullptr};
  if (where == place::memory) {
    t.memory = bytes.data();
  } else if (where != place::in_the_input) {
    auto held = std::make_shared<held_bytes>(where == place::held_whole ? bytes.size() : 7);
    held->append(bytes);
    t.held = held;
  }
  return t;
}

TEST(token_order, ranks_wherever_the_bytes_are) {
  const place places[] = {place::memory, place::held_whole, place::held_in_small_chunks,
                          place::in_the_input};
  for (const auto& c : order_cases()) {
    testing::memory_source input(c.a + " " + c.b);
    for (const place pa : places) {
      for (const place pb : places) {
        const token a = make_token(c.a, 0, pa);
        const token b = make_token(c.b, c.a.size() + 1, pb);
        const auto order = compare_tokens(a, b, &input);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(name_of(*order), name_of(c.expected))
            << c.a.substr(0, 20) << " against " << c.b.substr(0, 20) << " from places "
            << static_cast<int>(pa) << ", " << static_cast<int>(pb);
      }
    }
  }
}

TEST(token_order, has_no_result_when_bytes_cannot_be_read_again) {
  const std::string a = "12345";
  const std::string b = "12346";
  struct failure_case {
    const char* name;
    bool is_rereadable;
    std::size_t shrunk_size;
  };
  const failure_case cases[] = {
      {"input that cannot go back", false, 0},
      {"input cut short before the token", true, 3},
      {"input cut short inside the token", true, 9},
  };
  const std::string bytes = a + ' ' + b;
  for (const auto& c : cases) {
    testing::memory_source input(bytes, c.is_rereadable);
    input.shrink_after = 0;
    input.shrunk_size = c.shrunk_size;
    const token in_memory = make_token(a, 0, place::memory);
    const token by_place = make_token(b, a.size() + 1, place::in_the_input);
    EXPECT_FALSE(compare_tokens(in_memory, by_place, &input).has_value()) << c.name;
    // Lengths that differ need no bytes at all.
    const token shorter{0, 2, nullptr, nullptr};
    EXPECT_TRUE(compare_tokens(shorter, by_place, &input).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace extreme_rows
