// The separator search: exactly six separator bytes, found at every position by every search
// that the processor can run.
#include "separator_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace extreme_rows {
namespace {

TEST(separator_scan, knows_exactly_six_separators) {
  for (int value = 0; value < 256; ++value) {
    const bool expected = value == 0x09 || value == 0x0A || value == 0x0B || value == 0x0C ||
                          value == 0x0D || value == 0x20;
    EXPECT_EQ(is_separator(static_cast<unsigned char>(value)), expected) << value;
  }
}

const char* first_where(const char* first, const char* last, bool want_separator) {
  while (first != last && is_separator(static_cast<unsigned char>(*first)) != want_separator)
    ++first;
  return first;
}

// Runs of one byte, with the byte to be found put at each position in turn, in blocks of
// every length up to a few vectors, so that every lane and every tail is tried.
TEST(separator_scan, every_search_finds_the_first_at_every_position) {
  const auto searches = detail::available_separator_searches();
  ASSERT_NE(searches.first, searches.last);
  for (auto search = searches.first; search != searches.last; ++search) {
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      const bool is_sep = is_separator(static_cast<unsigned char>(value));
      // A run of the byte, then the opposite kind placed at one position.
      const char opposite = is_sep ? '5' : ' ';
      for (std::size_t length = 0; length <= 96; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          std::string block(length, byte);
          if (at < length)
            block[at] = opposite;
          const char* first = block.data();
          const char* last = first + block.size();
          const auto find = is_sep ? search->find_token_byte : search->find_separator;
          ASSERT_EQ(find(first, last), first_where(first, last, !is_sep))
              << search->name << ": byte " << value << ", length " << length << ", at " << at;
        }
      }
    }
  }
}

TEST(separator_scan, chosen_search_matches_the_plain_definition) {
  const std::string block = std::string("\r\n \t\v\f") + "12\x1a\x1c\x85\xa0" + std::string(1, '\0') + "9 \n" +
                            std::string(70, '\xff') + "\n";
  for (std::size_t start = 0; start <= block.size(); ++start) {
    const char* first = block.data() + start;
    const char* last = block.data() + block.size();
    EXPECT_EQ(find_separator(first, last), first_where(first, last, true)) << start;
    EXPECT_EQ(find_token_byte(first, last), first_where(first, last, false)) << start;
  }
}

}  // namespace
}  // namespace extreme_rows
