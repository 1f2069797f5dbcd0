// Keeping the smallest and the largest token with their rows.
#include "extremes_tracker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace extreme_rows {
namespace {

struct tracker_case {
  const char* name;
  std::vector<std::string> tokens;
  int smallest_row;
  int largest_row;
};

TEST(extremes_tracker, keeps_the_earliest_rows_of_the_extremes) {
  const tracker_case cases[] = {
      {"one token", {"42"}, 1, 1},
      {"5 12 7", {"5", "12", "7"}, 1, 2},
      {"length before digits", {"99", "100"}, 1, 2},
      {"digits when lengths are equal", {"129", "123"}, 2, 1},
      {"ties go to the earliest row", {"8", "3", "8", "3"}, 2, 1},
      {"all equal", {"7", "7", "7"}, 1, 1},
      {"falling", {"9", "8", "7", "6"}, 4, 1},
      {"rising", {"1", "2", "3", "4"}, 1, 4},
      {"unsigned bytes", {"\x7f", "\x80", "\x01"}, 3, 2},
      {"sign and leading zeros only lengthen", {"7", "-5", "007", "10"}, 1, 3},
  };
  for (const auto& c : cases) {
    extremes_tracker tracker(nullptr);
    for (const auto& text : c.tokens) {
      const token next{0, text.size(), text.data(), nullptr};
      ASSERT_TRUE(tracker.offer(next)) << c.name;
    }
    EXPECT_EQ(tracker.rows_seen(), static_cast<int>(c.tokens.size())) << c.name;
    EXPECT_EQ(tracker.smallest_row(), c.smallest_row) << c.name;
    EXPECT_EQ(tracker.largest_row(), c.largest_row) << c.name;
  }
}

// The kept extremes must be copies: the buffer that the scan hands over is reused at once.
TEST(extremes_tracker, keeps_its_own_copy_of_tokens_from_the_buffer) {
  extremes_tracker tracker(nullptr);
  std::string buffer = "55";
  ASSERT_TRUE(tracker.offer({0, 2, buffer.data(), nullptr}));
  buffer = "99";
  ASSERT_TRUE(tracker.offer({3, 2, buffer.data(), nullptr}));
  buffer = "77";
  ASSERT_TRUE(tracker.offer({6, 2, buffer.data(), nullptr}));
  EXPECT_EQ(tracker.smallest_row(), 1);
  EXPECT_EQ(tracker.largest_row(), 2);
}

TEST(extremes_tracker, is_full_at_the_row_limit) {
  extremes_tracker tracker(nullptr);
  const std::string text = "1";
  for (int row = 1; row <= max_rows; ++row) {
    EXPECT_FALSE(tracker.is_full()) << row;
    ASSERT_TRUE(tracker.offer({0, 1, text.data(), nullptr}));
  }
  EXPECT_TRUE(tracker.is_full());
}

}  // namespace
}  // namespace extreme_rows
