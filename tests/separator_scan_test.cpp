// The separator scan: exactly six separator bytes, found by every search that the processor can
// run at every position and across every step of the widest search.
#include "separator_scan.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace extreme_rows {
namespace {

TEST(separator_scan, knows_exactly_six_separators) {
  for (int value = 0; value < 256; ++value) {
    const bool expected = value == 0x09 || value == 0x0A || value == 0x0B || value == 0x0C ||
                          value == 0x0D || value == 0x20;
    EXPECT_EQ(is_separator(static_cast<unsigned char>(value)), expected) << value;
  }
}

// The first byte of the wanted kind by the definition, written apart from every search.
std::size_t first_of_kind(const std::string& block, std::size_t from, bool want_separator) {
  for (std::size_t i = from; i < block.size(); ++i) {
    const auto byte = static_cast<unsigned char>(block[i]);
    const bool is_sep = byte == 0x20 || (byte >= 0x09 && byte <= 0x0D);
    if (is_sep == want_separator)
      return i;
  }
  return block.size();
}

// Every search from every start in the block, for both kinds of byte.
void expect_searches_agree(const std::string& block, const std::string& what,
                           std::size_t start_step = 1) {
  const char* first = block.data();
  const char* last = first + block.size();
  for (const auto& search : available_separator_searches()) {
    for (std::size_t from = 0; from <= block.size(); from += start_step) {
      ASSERT_EQ(search.find_separator(first + from, last) - first,
                static_cast<std::ptrdiff_t>(first_of_kind(block, from, true)))
          << search.name << " separator: " << what << ", from " << from;
      ASSERT_EQ(search.find_token_byte(first + from, last) - first,
                static_cast<std::ptrdiff_t>(first_of_kind(block, from, false)))
          << search.name << " token byte: " << what << ", from " << from;
    }
  }
}

// Every byte value in every lane of every step: the values in a rising cycle, shifted.
TEST(separator_scan, every_search_classes_every_value_in_every_lane) {
  for (int shift = 0; shift < 256; ++shift) {
    std::string block(320, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<char>((i + static_cast<std::size_t>(shift)) % 256);
    expect_searches_agree(block, "shift " + std::to_string(shift), 37);
  }
}

// Runs of one byte with a byte of the other kind at one position, for every position, at every
// length up to a few vectors and around the steps of the widest search. The bytes are the
// separators and the token bytes nearest to them or sharing their low four bits.
TEST(separator_scan, every_search_finds_the_first_at_every_position) {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 70; ++length)
    lengths.push_back(length);
  for (const std::size_t length : {127U, 128U, 129U, 255U, 256U, 257U, 383U, 384U, 385U, 450U, 511U,
                                   512U, 513U, 767U, 768U, 769U, 900U})
    lengths.push_back(length);
  const int values[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x00, 0x08, 0x0E, 0x1F,
                        0x19, 0x21, 0x29, 0x30, 0x7F, 0x80, 0x89, 0xA0, 0xAD, 0xFF};
  for (const int value : values) {
    const char byte = static_cast<char>(value);
    const char opposite = is_separator(static_cast<unsigned char>(value)) ? '5' : ' ';
    for (const std::size_t length : lengths) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string block(length, byte);
        if (at < length)
          block[at] = opposite;
        expect_searches_agree(block,
                              "byte " + std::to_string(value) + ", length " +
                                  std::to_string(length) + ", at " + std::to_string(at),
                              block.size() + 1);
        if (::testing::Test::HasFatalFailure())
          return;
      }
    }
  }
}

// Random tokens and separators, dense and sparse, with long tokens that pass the cheaper test.
TEST(separator_scan, every_search_agrees_on_random_blocks) {
  std::mt19937 random(7);
  const std::string token_bytes = std::string("0123456789\x00\x01\x1f\x7f\x80\xff", 16);
  const std::string separators = " \t\n\v\f\r";
  for (int round = 0; round < 200; ++round) {
    const std::size_t length = random() % 2000;
    const std::size_t longest_run = 1 + random() % 600;
    std::string block;
    bool is_token = random() % 2 == 0;
    while (block.size() < length) {
      const std::string& from = is_token ? token_bytes : separators;
      const std::size_t run = 1 + random() % longest_run;
      for (std::size_t i = 0; i < run && block.size() < length; ++i)
        block += from[random() % from.size()];
      is_token = !is_token;
    }
    expect_searches_agree(block, "round " + std::to_string(round), 13);
  }
}

#ifndef _WIN32
// An everyday token is short: the search tests its first bytes exactly, a step at a time, and
// reads no further than the step that holds its separator, before any test of a long block.
// A token a hundred bytes before a page that nothing has touched yet: the page must stay
// untouched, as a test of a whole block from the token would touch it.
TEST(separator_scan, reads_a_short_token_no_further_than_its_first_steps) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const auto& search : available_separator_searches()) {
    constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    void* memory = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, flags, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    char* bytes = static_cast<char*>(memory);
    std::memset(bytes, '7', page);
    char* token = bytes + page - 100;
    token[5] = '\n';
    EXPECT_EQ(search.find_separator(token, bytes + 2 * page), token + 5) << search.name;
    unsigned char is_touched = 1;
    ASSERT_EQ(::mincore(bytes + page, page, &is_touched), 0);
    EXPECT_EQ(is_touched & 1, 0) << search.name << " read past its first steps";
    ::munmap(memory, 2 * page);
  }
}
#endif

}  // namespace
}  // namespace extreme_rows
