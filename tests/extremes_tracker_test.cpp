// Keeping the smallest and the largest token with their rows, however the tokens are handed
// over and wherever the extremes' bytes are.
#include "extremes_tracker.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text_source.hpp"

namespace extreme_rows {
namespace {

// The ways a token reaches the tracker: whole, as a token within one block does, or in pieces
// of one byte, as a long token outlasts many blocks.
enum class handing { whole, in_pieces };

// Tokens one to a line in an input, so that bytes not held can be read again at their offsets.
struct tokens_in_input {
  explicit tokens_in_input(const std::vector<std::string>& tokens) {
    for (const auto& token : tokens) {
      offsets.push_back(text.size());
      text += token + "\n";
    }
  }
  std::string text;
  std::vector<std::uint64_t> offsets;
};

void hand_over(extremes_tracker& tracker, const std::string& token, std::uint64_t offset,
               handing how) {
  if (how == handing::whole) {
    ASSERT_EQ(tracker.rank_whole(token, offset), failure::none);
    return;
  }
  tracker.begin(offset);
  for (std::size_t i = 0; i + 1 < token.size(); ++i)
    ASSERT_EQ(tracker.piece(std::string_view(token).substr(i, 1)), failure::none);
  ASSERT_EQ(tracker.finish(std::string_view(token).substr(token.empty() ? 0 : token.size() - 1)),
            failure::none);
}

// A tracker over the extremes' bytes in the text, which it gets in runs of at most
// `run_limit` bytes.
class tracker_over {
 public:
  explicit tracker_over(const std::string& text, const scan_settings& settings = {},
                        std::size_t run_limit = SIZE_MAX)
      : source_(text, run_limit), tracker_(source_, settings) {}
  extremes_tracker& operator*() { return tracker_; }
  extremes_tracker* operator->() { return &tracker_; }

 private:
  testing::text_source source_;
  extremes_tracker tracker_;
};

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
      {"alike up to the last byte", {"999990", "999992", "999991", "999993", "999989"}, 5, 4},
      {"equal to one extreme, then beyond it", {"5555", "5555", "5556", "5554", "5556"}, 4, 3},
      // 113 first differs from the largest, 115, in the held bytes' second chunk, past the one
      // byte that the extremes share: it is below the largest but above the smallest.
      {"a difference in a later chunk of held bytes", {"105", "115", "113"}, 1, 2},
  };
  // The extremes' bytes in runs of one byte, a few, or all of them at once.
  const auto check = [](const tracker_case& c, const tokens_in_input& input, handing how,
                        tracker_over& tracker, const std::string& way) {
    for (std::size_t i = 0; i < c.tokens.size(); ++i)
      hand_over(*tracker, c.tokens[i], input.offsets[i], how);
    EXPECT_EQ(tracker->rows_seen(), static_cast<int>(c.tokens.size())) << c.name << ", " << way;
    EXPECT_EQ(tracker->smallest_row(), c.smallest_row) << c.name << ", " << way;
    EXPECT_EQ(tracker->largest_row(), c.largest_row) << c.name << ", " << way;
  };
  for (const auto& c : cases) {
    const tokens_in_input input(c.tokens);
    for (const handing how : {handing::whole, handing::in_pieces}) {
      const std::string handed = how == handing::whole ? "whole" : "in pieces";
      for (const std::size_t run_limit : {std::size_t{1}, std::size_t{2}, SIZE_MAX}) {
        tracker_over tracker(input.text, {}, run_limit);
        check(c, input, how, tracker, handed + ", runs of " + std::to_string(run_limit));
      }
    }
  }
}

TEST(extremes_tracker, is_full_at_the_row_limit) {
  tracker_over tracker("1\n");
  for (int row = 1; row <= 1000; ++row) {
    EXPECT_FALSE(tracker->is_full()) << row;
    ASSERT_EQ(tracker->rank_whole("1", 0), failure::none);
  }
  EXPECT_TRUE(tracker->is_full());
}

// Matching ahead pays whenever a token may tie a long extreme: it is taken as soon as the
// largest is long enough, however short the smallest, and not before.
TEST(extremes_tracker, matches_ahead_whenever_the_largest_is_long_enough) {
  const struct {
    const char* name;
    std::vector<std::string> tokens;
    bool is_matched;
  } cases[] = {
      {"a short smallest, a long largest", {"1", std::string(5000, '7')}, true},
      {"one long token, both extremes", {std::string(4096, '7')}, true},
      {"a long smallest and largest", {std::string(4100, '7'), std::string(4200, '7')}, true},
      {"a largest one byte too short", {"1", std::string(4095, '7')}, false},
      {"short tokens only", {"1", "22"}, false},
  };
  for (const auto& c : cases) {
    const tokens_in_input input(c.tokens);
    tracker_over tracker(input.text);
    for (std::size_t i = 0; i < c.tokens.size(); ++i)
      hand_over(*tracker, c.tokens[i], input.offsets[i], handing::whole);
    EXPECT_EQ(tracker->is_worth_matching_ahead(), c.is_matched) << c.name;
  }
}

}  // namespace
}  // namespace extreme_rows
