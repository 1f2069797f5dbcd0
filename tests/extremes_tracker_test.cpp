// Keeping the smallest and the largest token with their rows.
#include "extremes_tracker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace extreme_rows {
namespace {

// The two ways in which the scan hands over a token: whole, when it lies within one block, and
// in pieces (here of one byte each), held apart as from an input that cannot be read again.
enum class handing { whole, in_pieces };

bool offer(extremes_tracker& tracker, std::string_view text, handing how = handing::whole) {
  if (how == handing::whole)
    return tracker.offer_whole(text, 0);
  tracker.start_token(0);
  auto held = std::make_shared<held_bytes>(3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    tracker.add_bytes(text.substr(i, 1));
    held->append(text.substr(i, 1));
  }
  return tracker.finish_token(held);
}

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
      {"shared prefixes", {"12345", "12344", "12346", "12343", "12347", "12345"}, 4, 5},
      {"prefix of an extreme", {"555", "55", "5", "5555", "55"}, 3, 4},
  };
  for (const auto& c : cases) {
    for (const handing how : {handing::whole, handing::in_pieces}) {
      const char* way = how == handing::whole ? ", whole" : ", in pieces";
      extremes_tracker tracker(nullptr, 64);
      for (const auto& text : c.tokens)
        ASSERT_TRUE(offer(tracker, text, how)) << c.name << way;
      EXPECT_EQ(tracker.rows_seen(), static_cast<int>(c.tokens.size())) << c.name << way;
      EXPECT_EQ(tracker.smallest_row(), c.smallest_row) << c.name << way;
      EXPECT_EQ(tracker.largest_row(), c.largest_row) << c.name << way;
    }
  }
}

// The kept extremes must be copies: the buffer that the scan hands over is reused at once.
TEST(extremes_tracker, keeps_its_own_copy_of_tokens_from_the_buffer) {
  extremes_tracker tracker(nullptr, 64);
  std::string buffer = "55";
  ASSERT_TRUE(offer(tracker, buffer));
  buffer = "99";
  ASSERT_TRUE(offer(tracker, buffer));
  buffer = "77";
  ASSERT_TRUE(offer(tracker, buffer));
  EXPECT_EQ(tracker.smallest_row(), 1);
  EXPECT_EQ(tracker.largest_row(), 2);
}

TEST(extremes_tracker, is_full_at_the_row_limit) {
  extremes_tracker tracker(nullptr, 64);
  for (int row = 1; row <= max_rows; ++row) {
    EXPECT_FALSE(tracker.is_full()) << row;
    ASSERT_TRUE(offer(tracker, "1"));
  }
  EXPECT_TRUE(tracker.is_full());
}

}  // namespace
}  // namespace extreme_rows
