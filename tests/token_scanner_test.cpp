// Splitting bytes into tokens, whatever the sizes of the blocks they come in.
#include "token_scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference.hpp"

namespace extreme_rows {
namespace {

// Rebuilds the tokens from the scanner's events, carrying a token across blocks, and asks to
// stop after `stop_after` of them: an event after that is a fault. It claims to know up to
// `known` bytes of each token at each place it is asked, as far as they truly are the token's,
// as a tracker that matched them with an extreme would.
class collecting_sink {
 public:
  explicit collecting_sink(std::size_t stop_after, std::size_t known = 0)
      : stop_after_(stop_after), known_(known) {}

  void begin_block(const char* first) { block_first_ = first; }
  void end_block(const char* last, bool is_inside_token) {
    if (is_inside_token)
      current_.append(token_first_ != nullptr ? token_first_ : block_first_, last);
    token_first_ = nullptr;
  }

  void on_token_start(const char* first) {
    EXPECT_EQ(stop_, nullptr) << "a token started after the stop";
    token_first_ = first;
  }
  const char* skip_known(const char* at, const char* last) const {
    EXPECT_EQ(stop_, nullptr) << "asked to skip after the stop";
    const char* end = at;
    while (end != last && static_cast<std::size_t>(end - at) < known_ &&
           !is_separator(static_cast<unsigned char>(*end)))
      ++end;
    return end;
  }
  bool on_token_end(const char* last) {
    EXPECT_EQ(stop_, nullptr) << "a token ended after the stop";
    current_.append(token_first_ != nullptr ? token_first_ : block_first_, last);
    token_first_ = nullptr;
    tokens.push_back(current_);
    current_.clear();
    if (tokens.size() < stop_after_)
      return true;
    stop_ = last + 1;
    return false;
  }
  // Just after the separator at which the sink asked to stop; null before.
  const char* stop() const { return stop_; }

  std::vector<std::string> tokens;

  void finish() {
    if (!current_.empty())
      tokens.push_back(current_);
  }

 private:
  std::size_t stop_after_;
  std::size_t known_;
  const char* block_first_ = nullptr;
  const char* token_first_ = nullptr;
  const char* stop_ = nullptr;
  std::string current_;
};

std::vector<std::string> scan_in_blocks(const std::string& bytes, std::size_t block_size,
                                        std::size_t stop_after, std::size_t& consumed,
                                        std::size_t known = 0) {
  token_scanner scanner;
  collecting_sink sink(stop_after, known);
  consumed = 0;
  while (consumed < bytes.size()) {
    const std::size_t count = std::min(block_size, bytes.size() - consumed);
    const char* first = bytes.data() + consumed;
    sink.begin_block(first);
    scanner.scan(first, first + count, sink);
    const char* stop = sink.stop() != nullptr ? sink.stop() : first + count;
    sink.end_block(stop, scanner.is_inside_token());
    consumed += static_cast<std::size_t>(stop - first);
    if (sink.tokens.size() >= stop_after)
      return sink.tokens;
  }
  sink.finish();
  return sink.tokens;
}

const std::vector<std::string>& inputs() {
  static const std::vector<std::string> all = {
      "",
      " \t\r\n\v\f",
      "5",
      "5\n12\n7\n",
      "4 9\n\n2",
      "  leading and trailing  ",
      "crlf\r\nline\r\nends\r\n",
      std::string("nul\0inside", 10) + "\n\x1a\x1c\x1d\x1e\x1f\x85\xa0\xff\n",
      std::string(70, '1') + " " + std::string(33, '0') + "\n\n\n" + std::string(40, '\n') + "x",
  };
  return all;
}

// Bytes that the sink knows to be a token's are skipped by the search, up to the token's end,
// at its start and at the start of every block that it goes on into.
TEST(token_scanner, gives_the_same_tokens_for_every_block_size) {
  for (const auto& bytes : inputs()) {
    const auto views = testing::split_tokens(bytes, bytes.size());
    const std::vector<std::string> expected(views.begin(), views.end());
    for (const std::size_t known : {0U, 1U, 3U, 100U}) {
      for (std::size_t block = 1; block <= bytes.size() + 1; ++block) {
        std::size_t consumed = 0;
        EXPECT_EQ(scan_in_blocks(bytes, block, bytes.size() + 1, consumed, known), expected)
            << "block size " << block << ", " << known << " known, of input of " << bytes.size()
            << " bytes";
      }
    }
  }
}

TEST(token_scanner, stops_just_after_the_separator_of_the_last_wanted_token) {
  const std::string bytes = "1 22\n333\t4444 55555";
  struct stop_case {
    std::size_t wanted;
    std::size_t consumed;
  };
  const stop_case cases[] = {{1, 2}, {2, 5}, {3, 9}, {4, 14}};
  for (const auto& c : cases) {
    for (std::size_t block = 1; block <= bytes.size(); ++block) {
      std::size_t consumed = 0;
      const auto tokens = scan_in_blocks(bytes, block, c.wanted, consumed);
      EXPECT_EQ(tokens.size(), c.wanted) << "block size " << block;
      EXPECT_EQ(consumed, c.consumed) << "block size " << block;
    }
  }
}

}  // namespace
}  // namespace extreme_rows
