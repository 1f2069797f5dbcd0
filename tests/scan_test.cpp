// The whole scan over inputs in memory: blocks of every size, tokens kept by place or held
// apart, the row limit, reads that fail and inputs that shrink.
#include "scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "in_place.hpp"
#include "memory_input.hpp"
#include "program.hpp"
#include "reference.hpp"
#include "resident_pages.hpp"

namespace extreme_rows {
namespace {

std::string numbers(int count, int first = 1) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::to_string(first + i) + "\n";
  return text;
}

// Random tokens of a few lengths over a few bytes, so that equal lengths, equal prefixes and
// ties are common.
std::string random_input(unsigned seed, int tokens, const std::string& prefix = "") {
  std::mt19937 random(seed);
  const std::string alphabet = std::string("019\x80\xff", 5);
  const std::string blanks = " \n\r\t";
  std::string text;
  for (int i = 0; i < tokens; ++i) {
    const int length = 1 + static_cast<int>(random() % 12);
    text += prefix.substr(0, random() % (prefix.size() + 1));
    for (int j = 0; j < length; ++j)
      text += alphabet[random() % alphabet.size()];
    text += blanks[random() % blanks.size()];
  }
  return text;
}

struct scan_case {
  const char* name;
  std::string bytes;
};

std::vector<scan_case> scan_cases() {
  std::string last_beyond_limit = std::string(numbers(1000));
  last_beyond_limit += "99999999\n";
  std::string long_tokens;
  for (int i = 0; i < 20; ++i)
    long_tokens +=
        std::string(static_cast<std::size_t>(40 + i % 3), static_cast<char>('a' + i * 7 % 5));
  long_tokens += '\n';
  return {
      {"one token", "42"},
      {"5 12 7", "5\n12\n7\n"},
      {"two tokens on a line and a blank line", "4 9\n\n2"},
      {"crlf line ends", "5\r\n12\r\n7\r\n"},
      {"last token without a line end", "3\n1\n2"},
      {"ties", "8\n3\n8\n3\n"},
      {"the 1001st token is never ranked", last_beyond_limit},
      {"fewer than 1000 tokens", numbers(10, 90)},
      {"1000 tokens exactly", numbers(1000, 5)},
      {"long tokens of equal lengths", long_tokens},
      {"a control byte run", std::string(50, '\0') + "\n" + std::string(50, '\x1a') + "\n"},
      {"random a", random_input(1, 40)},
      {"random b", random_input(2, 300)},
      {"random with long shared prefixes", random_input(3, 300, std::string(30, '9'))},
      {"random with shared prefixes", random_input(4, 600, "91")},
  };
}

// The ways an input is taken in: read from a regular file, its extremes read again by offset;
// read from a pipe, its extremes held whole; seen in place through a mapping.
enum class way { by_place, held_apart, in_place };
constexpr way all_ways[] = {way::by_place, way::held_apart, way::in_place};
const char* name_of(way w) {
  return w == way::by_place ? "by place" : w == way::held_apart ? "held apart" : "in place";
}

// The input as `w` takes it in; it is to be made seekable but where `w` holds it apart. On
// Windows, where no file is seen in place, in place reads too.
scan_outcome scan_either(testing::memory_input& input, const scan_settings& settings, way w) {
#ifndef _WIN32
  if (w == way::in_place)
    return testing::scan_in_place(input, settings);
#else
  (void)w;
#endif
  return scan_input(input, settings);
}

void expect_reference_rows(const scan_case& c, testing::memory_input& input,
                           const scan_settings& settings, const std::string& how,
                           way w = way::by_place) {
  const scan_outcome got = scan_either(input, settings, w);
  const auto expected = testing::reference_rows(c.bytes);
  // An early return that clang-tidy can follow, as it cannot follow ASSERT_TRUE's.
  if (!expected.has_value()) {
    ADD_FAILURE() << c.name << ": the reference finds no token";
    return;
  }
  ASSERT_EQ(got.status, scan_status::found) << c.name << ", " << how;
  EXPECT_EQ(got.smallest_row, expected->first) << c.name << ", " << how;
  EXPECT_EQ(got.largest_row, expected->second) << c.name << ", " << how;
}

TEST(scan, agrees_with_the_reference_for_any_reads) {
  for (const auto& c : scan_cases()) {
    for (const std::vector<std::size_t>& blocks :
         {std::vector<std::size_t>{}, {1}, {2}, {3}, {7}, {1, 64, 2, 5}}) {
      testing::memory_input input(c.bytes);
      input.block_sizes = blocks;
      expect_reference_rows(c, input, {}, "block sizes " + std::to_string(blocks.size()));
    }
  }
}

// Seen in place in blocks of one byte up to the whole input, matched ahead or not, with pages
// given back every few bytes but for a few of each extreme's.
TEST(scan, agrees_with_the_reference_in_place) {
  for (const auto& c : scan_cases()) {
    for (const std::size_t block : {1U, 5U, 4096U}) {
      for (const std::size_t match_ahead : {0U, 4096U}) {
        scan_settings settings;
        settings.read_size = block;
        settings.release_step = 8;
        settings.resident_limit = 3;
        settings.match_ahead_length = match_ahead;
        testing::memory_input input(c.bytes);
        expect_reference_rows(c, input, settings,
                              "blocks of " + std::to_string(block) + ", matched ahead from " +
                                  std::to_string(match_ahead),
                              way::in_place);
      }
    }
  }
}

#ifdef __linux__
// A scan in place of `bytes`, with a look at the pages that its file's mapping holds before each
// block: the most of them at once, those of the last look, and whether every look could read
// them.
struct watched_scan {
  scan_outcome got;
  std::size_t peak = 0;
  std::vector<bool> last;
  bool is_read = true;
};

watched_scan scan_watching_pages(const std::string& bytes, const scan_settings& settings) {
  testing::memory_input input(bytes);
  const file_mapping* mapping = input.map(0, false, mapping_choice::always);
  if (mapping == nullptr) {
    ADD_FAILURE() << "no mapping";
    return {};
  }
  const char* text = mapping->text().data();
  watched_scan scan;
  scan.got = testing::scan_in_place(*mapping, input, settings, 0, [&] {
    scan.last = testing::mapped_pages(text, bytes.size());
    scan.is_read = scan.is_read && !scan.last.empty();
    scan.peak = std::max(scan.peak, testing::count_mapped(scan.last));
  });
  return scan;
}

// What a file seen in place may hold mapped at once: a release step, the pages populated ahead,
// a block or two and the resident part of each extreme and of the token that goes on.
std::size_t mapped_bound(const scan_settings& settings) {
  return settings.release_step + settings.populate_step + 2 * settings.read_size +
         3 * settings.resident_limit + 4 * testing::small_page;
}

constexpr std::size_t kib = 1024;

// The settings of the tests of pages: blocks and resident parts of 64 KiB, far smaller than the
// program's, so that a few MiB show every step.
scan_settings page_settings(std::size_t release_step, std::size_t populate_step) {
  scan_settings settings;
  settings.read_size = 64 * kib;
  settings.release_step = release_step;
  settings.resident_limit = 64 * kib;
  settings.populate_step = populate_step;
  return settings;
}

// The small page that holds `offset`.
std::size_t page_of(std::size_t offset) { return offset / testing::small_page; }

// However long the input and its tokens, what is mapped of a file seen in place stays within a
// release step, the pages populated ahead, a block or two and the resident part of each
// extreme and of the token that goes on: the pages behind the scan are given back, but for the
// first bytes of each extreme, which are compared again. The largest is the first token, the
// smallest the second; every later token differs from both at its first byte.
TEST(scan, gives_back_the_pages_behind_the_scan) {
  const scan_settings settings = page_settings(1024 * kib, 1024 * kib);
  const std::string largest(300 * kib, '9');
  const std::string smallest = '5' + std::string(200 * kib - 1, '7');
  std::string bytes = largest + "\n" + smallest + "\n";
  for (int i = 0; i < 60; ++i)
    bytes += '6' + std::string(200 * kib - 1, '7') + "\n";
  const watched_scan scan = scan_watching_pages(bytes, settings);
  ASSERT_EQ(scan.got.status, scan_status::found);
  const std::vector<bool>& last = scan.last;
  ASSERT_FALSE(last.empty()) << "pagemap cannot be read";
  EXPECT_LE(scan.peak * testing::small_page, mapped_bound(settings))
      << "of " << bytes.size() << " bytes";
  // Before the last block: the extremes' first pages stay, the rest of them is given back.
  const std::size_t second = largest.size() + 1;
  EXPECT_TRUE(last[page_of(0)]) << "the largest's first page";
  EXPECT_TRUE(last[page_of(settings.resident_limit - 1)]) << "the largest's resident end";
  EXPECT_FALSE(last[page_of(200 * kib)]) << "the largest past its resident part";
  EXPECT_TRUE(last[page_of(second + testing::small_page)]) << "the smallest's first pages";
  // Its resident part ends within a page, which holds bytes still wanted.
  EXPECT_TRUE(last[page_of(second + settings.resident_limit - 1)]) << "the smallest's resident end";
  EXPECT_FALSE(last[page_of(second + 150 * kib)]) << "the smallest past its resident part";
  EXPECT_FALSE(last[page_of(bytes.size() / 2)]) << "a token behind the scan";
}

// A token that goes on across a release keeps its first pages, which are compared again once
// it ends: the pages behind the scan within it go.
TEST(scan, keeps_the_first_pages_of_the_token_that_goes_on) {
  const scan_settings settings = page_settings(512 * kib, 64 * kib);
  const std::string bytes = "5\n" + std::string(4096 * kib, '7') + "\n";
  const watched_scan scan = scan_watching_pages(bytes, settings);
  ASSERT_EQ(scan.got.status, scan_status::found);
  const std::vector<bool>& last = scan.last;
  ASSERT_FALSE(last.empty()) << "pagemap cannot be read";
  EXPECT_TRUE(last[page_of(2 + 2 * testing::small_page)]) << "the token's first pages";
  EXPECT_TRUE(last[page_of(2 + settings.resident_limit - 1)]) << "the token's resident end";
  EXPECT_FALSE(last[page_of(2048 * kib)]) << "the token behind the scan";
}

// Comparisons with a long extreme bring its pages back: they count toward a release as the
// scan's own do, so that what is mapped stays within the same bound where every token is
// compared with the largest to its last byte, far past the largest's resident part. (Pages
// are mapped only a block or so ahead here, so that those brought back show.)
TEST(scan, counts_the_pages_that_comparisons_bring_back) {
  const scan_settings settings = page_settings(1024 * kib, 64 * kib);
  const std::string largest(3072 * kib, '9');
  std::string bytes = largest + "\n1\n";
  for (int i = 0; i < 3; ++i)
    bytes += largest.substr(1) + "8\n";
  const watched_scan scan = scan_watching_pages(bytes, settings);
  ASSERT_EQ(scan.got.status, scan_status::found);
  EXPECT_EQ(scan.got.largest_row, 1);
  ASSERT_TRUE(scan.is_read) << "pagemap cannot be read";
  EXPECT_LE(scan.peak * testing::small_page, mapped_bound(settings))
      << "of " << bytes.size() << " bytes";
}

// Pages ahead of the scan are mapped before it comes to them, a populate step at a time.
TEST(scan, maps_the_pages_ahead_of_the_scan_at_once) {
  scan_settings settings;
  settings.read_size = 4 * kib;
  settings.populate_step = 1024 * kib;
  testing::memory_input input(std::string(4096 * kib, '7') + "\n");
  const file_mapping* mapping = input.map(0, false, mapping_choice::always);
  ASSERT_NE(mapping, nullptr);
  std::vector<bool> after_first;
  const scan_outcome got = testing::scan_in_place(*mapping, input, settings, 2, [&] {
    after_first = testing::mapped_pages(mapping->text().data(), mapping->text().size());
  });
  ASSERT_EQ(got.status, scan_status::found);
  ASSERT_FALSE(after_first.empty()) << "pagemap cannot be read";
  EXPECT_TRUE(after_first[page_of(512 * kib)]) << "within the step";
  EXPECT_TRUE(after_first[page_of(1024 * kib) - 1]) << "at the step's end";
  EXPECT_FALSE(after_first[page_of(1536 * kib)]) << "past the step";
}
#endif

// A tiny buffer and keep limit make short tokens take the paths of long ones: known by their
// place and read again, or held apart when the input cannot go back, and matched with the
// extremes before their end is found, or not.
TEST(scan, agrees_with_the_reference_with_tokens_kept_out_of_memory) {
  for (const auto& c : scan_cases()) {
    for (const std::size_t keep : {0U, 1U, 2U, 5U, 16U}) {
      for (const bool is_seekable : {true, false}) {
        for (const std::size_t match_ahead : {0U, 2U, 4096U}) {
          scan_settings settings;
          settings.read_size = 3;
          settings.keep_limit = keep;
          settings.chunk_size = 4;
          settings.match_ahead_length = match_ahead;
          testing::memory_input input(c.bytes, is_seekable);
          expect_reference_rows(c, input, settings,
                                "keep limit " + std::to_string(keep) +
                                    (is_seekable ? ", by place" : ", held apart") +
                                    ", matched ahead from " + std::to_string(match_ahead));
        }
      }
    }
  }
}

// With the program's own sizes: tokens past the keep limit, held in several chunks, read in
// many blocks, alike but for a byte or two before, at and past the limit and a chunk's end,
// so that the extremes are decided on held bytes and on bytes read again. A short smallest
// first, so that only the largest is long, or long tokens only.
std::string alike_past_the_keep_limit(const scan_settings& settings, bool is_smallest_short) {
  const std::size_t length = settings.keep_limit + 3000;
  const std::size_t keep = settings.keep_limit;
  const std::size_t chunk = settings.chunk_size;
  struct change {
    std::size_t at;
    int by;
  };
  // Each token after the first, by where it differs from the first: in turn a new largest
  // past the limit, a new smallest at it, a larger largest past it, neither, a largest at the
  // last byte, a smallest at the last byte, smallests before the limit and at a chunk's end,
  // and a tie.
  const std::vector<std::vector<change>> tokens = {{{keep + 1, 1}},
                                                   {{keep, -1}},
                                                   {{keep + 1, 2}},
                                                   {{keep + 1, 2}, {length - 1, -1}},
                                                   {{keep + 1, 2}, {length - 1, 1}},
                                                   {{keep, -1}, {length - 1, -1}},
                                                   {{keep - 1, -1}},
                                                   {{chunk - 1, -1}},
                                                   {{keep + 1, 2}, {length - 1, 1}}};
  std::string bytes;
  bytes.reserve((tokens.size() + 1) * (length + 1) + 2);
  if (is_smallest_short)
    bytes += "5\n";
  const std::size_t first = bytes.size();
  for (std::size_t i = 0; i < length; ++i)
    bytes += i % 7 == 0 ? static_cast<char>('0' + i % 10) : '5';
  bytes[first] = '6';
  bytes += '\n';
  for (const auto& changes : tokens) {
    const std::size_t at = bytes.size();
    bytes.append(bytes, first, length + 1);
    for (const change& c : changes)
      bytes[at + c.at] = static_cast<char>(bytes[at + c.at] + c.by);
  }
  return bytes;
}

TEST(scan, agrees_with_the_reference_at_the_real_sizes) {
  const scan_settings settings;
  for (const bool is_smallest_short : {true, false}) {
    const scan_case c{"alike past the keep limit",
                      alike_past_the_keep_limit(settings, is_smallest_short)};
    for (const way w : all_ways) {
      testing::memory_input input(c.bytes, w != way::held_apart);
      expect_reference_rows(
          c, input, settings,
          std::string(name_of(w)) + (is_smallest_short ? ", a short smallest" : ""), w);
    }
  }
}

// The bytes read again by offset from [first, last) of the input.
std::size_t bytes_read_again(const testing::memory_input& input, std::uint64_t first,
                             std::uint64_t last) {
  std::size_t count = 0;
  for (const auto& read : input.records) {
    if (read.is_again && read.offset < last && read.offset + read.size > first)
      count += static_cast<std::size_t>(std::min<std::uint64_t>(read.offset + read.size, last) -
                                        std::max(read.offset, first));
  }
  return count;
}

// A token that outlasts a block is compared with each extreme as it streams: with the bytes
// that the extreme holds (its first keep_limit), then with the rest of the extreme read again
// by offset, while the token may still end at the extreme's length. The token itself is never
// read again to be compared, only to be kept when it becomes an extreme; a longer token that
// matches an extreme's first bytes costs reads of the extreme, never more than its own length.
TEST(scan, reads_again_only_what_an_extreme_does_not_hold) {
  for (const std::size_t match_ahead : {0U, 4096U}) {
    SCOPED_TRACE("matched ahead from " + std::to_string(match_ahead));
    scan_settings settings;
    settings.read_size = 64;
    settings.keep_limit = 8;
    settings.match_ahead_length = match_ahead;
    for (const std::size_t length : {7U, 8U, 9U, 20U}) {
      const std::size_t unheld = length > 8 ? length - 8 : 0;
      const std::string token(length, '7');
      // A tie: the extreme's bytes past the keep limit are read once, the token's never.
      // The first token in the first block, so that it is kept without a read again; the
      // second in blocks of 3 bytes.
      const std::string line = token + "\n";
      testing::memory_input tie(line + line);
      tie.block_sizes.assign(20, 3);
      tie.block_sizes.front() = length + 1;
      tie.is_recording = true;
      const scan_outcome tied = scan_input(tie, settings);
      EXPECT_EQ(tied.smallest_row, 1);
      EXPECT_EQ(tied.largest_row, 1);
      EXPECT_EQ(bytes_read_again(tie, 0, length), unheld) << "a tie of " << length;
      EXPECT_EQ(bytes_read_again(tie, length + 1, 2 * length + 2), 0U) << "a tie of " << length;
      // One byte longer: the extreme's unheld bytes at most, and the token's first bytes to
      // keep them as the new largest.
      testing::memory_input longer(line + token.substr(1) + "77\n");
      longer.block_sizes = tie.block_sizes;
      longer.is_recording = true;
      const scan_outcome got = scan_input(longer, settings);
      EXPECT_EQ(got.largest_row, 2);
      EXPECT_LE(bytes_read_again(longer, 0, length), unheld) << "longer than " << length;
      EXPECT_LE(bytes_read_again(longer, length + 1, 2 * length + 2), 8U)
          << "longer than " << length;
    }
    // Tokens of other lengths, all held: nothing is read again.
    testing::memory_input different_lengths("1\n22\n333\n4444\n");
    EXPECT_EQ(scan_input(different_lengths, settings).status, scan_status::found);
    EXPECT_EQ(different_lengths.reads_again_made(), 0);
  }
}

TEST(scan, stops_reading_at_the_row_limit) {
  const std::string bytes = numbers(1000) + numbers(5000);
  testing::memory_input input(bytes);
  input.block_sizes = {10};
  const scan_outcome got = scan_input(input);
  EXPECT_EQ(got.status, scan_status::found);
  EXPECT_EQ(got.largest_row, 1000);
  // The first 1000 lines take 3893 bytes: 390 reads of 10 bytes, and not one more.
  EXPECT_EQ(input.reads_made(), 390);
}

TEST(scan, reports_an_input_without_tokens) {
  for (const std::string bytes : {"", " ", "\n\n\r\n\t\v\f "}) {
    testing::memory_input input(bytes);
    const scan_outcome got = scan_input(input);
    EXPECT_EQ(got.failed, failure::none) << bytes.size();
    EXPECT_EQ(got.status, scan_status::no_token) << bytes.size();
  }
}

// Every read in turn fails, once or for good: the scan must give up with the read failure and
// never a report, however much it had read before.
TEST(scan, fails_on_a_failed_read_at_every_step) {
  const std::string bytes = numbers(30);
  for (const bool is_lasting : {false, true}) {
    for (int failing = 1;; ++failing) {
      testing::memory_input input(bytes);
      input.block_sizes = {4};
      input.failing_read = failing;
      input.is_failure_lasting = is_lasting;
      const scan_outcome got = scan_input(input);
      if (input.reads_made() < failing) {
        EXPECT_EQ(got.status, scan_status::found);
        break;
      }
      EXPECT_EQ(got.failed, failure::read_failed) << "read " << failing;
    }
  }
}

// Every read again by offset in turn fails, as the device may fail a read at any time: while a
// token is compared with an extreme ahead of its end, as it streams, or kept. The scan must
// give up with the read failure, never a report.
TEST(scan, fails_on_a_failed_read_again_at_every_step) {
  const std::string bytes = "55555555\n44444444\n66666666\n55555556\n44444444\n";
  // Blocks shorter than a token, and as long as two, where a token that is matched ahead ends
  // in the block in which a read again fails.
  for (const std::size_t block : {4U, 18U}) {
    for (const std::size_t match_ahead : {std::size_t{0}, SIZE_MAX}) {
      for (int failing = 1;; ++failing) {
        testing::memory_input input(bytes);
        input.failing_read_again = failing;
        const scan_outcome got = scan_input(
            input, {.read_size = block, .keep_limit = 2, .match_ahead_length = match_ahead});
        const std::string what = "read again " + std::to_string(failing) + ", blocks of " +
                                 std::to_string(block) + ", matched ahead from " +
                                 std::to_string(match_ahead);
        if (input.reads_again_made() < failing) {
          EXPECT_EQ(got.status, scan_status::found) << what;
          EXPECT_GT(failing, 1) << what;
          break;
        }
        EXPECT_EQ(got.failed, failure::read_failed) << what;
      }
    }
  }
}

// A file written to while it is read may give rows that belong to no one version of it: a
// change seen by the end of the scan fails the scan. The end is also where the scan stops at
// row 1000, with the rest of the input unread.
TEST(scan, fails_when_the_input_changes_while_it_is_read) {
  scan_settings settings;
  settings.read_size = 4;
  settings.keep_limit = 2;
  std::string past_the_limit;
  for (int row = 1; row <= 1001; ++row)
    past_the_limit += "7\n";
  // The input, how much of it the scan reads (past row 1000, not the last token), and the
  // outcome unchanged: a file with no token changed is a file that could not be read too.
  const struct {
    std::string bytes;
    std::size_t read;
    scan_status unchanged_status;
  } inputs[] = {{"5555\n4444\n6666\n", 15, scan_status::found},
                {past_the_limit, 2000, scan_status::found},
                {" \n\t\r\n  \n", 8, scan_status::no_token}};
  for (const auto& [bytes, read, unchanged_status] : inputs) {
    for (std::size_t change_after = 0; change_after <= read; change_after += 1 + change_after / 8) {
      for (const way w : {way::by_place, way::held_apart}) {
        testing::memory_input input(bytes, w != way::held_apart);
        input.change_after = change_after;
        EXPECT_EQ(scan_either(input, settings, w).failed, failure::read_failed)
            << bytes.size() << " bytes, changed after " << change_after << ", " << name_of(w);
      }
    }
#ifndef _WIN32
    // In place, changed before any block, or before the last.
    const std::size_t blocks = (read + settings.read_size - 1) / settings.read_size;
    for (const int block : {1, static_cast<int>(blocks)}) {
      testing::memory_input input(bytes);
      EXPECT_EQ(
          testing::scan_in_place(input, settings, block, [&input] { input.is_written = true; })
              .failed,
          failure::read_failed)
          << bytes.size() << " bytes, changed before block " << block << ", in place";
    }
#endif
    for (const way w : all_ways) {
      testing::memory_input unchanged(bytes);
      unchanged.change_after = read + 1;
      const scan_outcome got = scan_either(unchanged, settings, w);
      EXPECT_EQ(got.failed, failure::none) << name_of(w);
      EXPECT_EQ(got.status, unchanged_status) << name_of(w);
    }
  }
}

TEST(scan, fails_when_the_input_shrinks_before_a_read_again) {
  scan_settings settings;
  settings.read_size = 4;
  settings.keep_limit = 2;
  testing::memory_input input("5555\n4444\n6666\n");
  input.shrink_after = 8;
  input.shrunk_size = 6;
  EXPECT_EQ(scan_input(input, settings).failed, failure::read_failed);
}

// Reads of a regular file are in step with their buffers, as the kernel copies fastest: after
// the first bytes and the read that ends their block on a page, every read starts on a page,
// and every read of a page or more, again by offset too, lands in its buffer where its offset
// lies within 64 bytes. With a UTF-8 mark the offsets are the file's, counted with the mark.
TEST(scan, reads_a_regular_file_in_step_with_its_buffers) {
  // Tokens of 10000 bytes, equal in length and alike for most of it, so that extremes past
  // the keep limit are read again by offset in runs of a page and more.
  std::string tokens;
  for (int i = 0; i < 300; ++i)
    tokens += std::string(9990, '7') + std::to_string(1000000000 + i * 7919 % 1000) + "\n";
  scan_settings settings;
  settings.keep_limit = 4096;
  for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
    testing::memory_input input(mark + tokens);
    input.is_recording = true;
    const scan_outcome got = scan_text(input, settings);
    const auto expected = testing::reference_rows(tokens);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(got.status, scan_status::found);
    EXPECT_EQ(got.smallest_row, expected->first);
    EXPECT_EQ(got.largest_row, expected->second);
    int reads = 0;
    int reads_again = 0;
    for (const auto& read : input.records) {
      // The read that finds the end copies nothing.
      if (read.offset >= mark.size() + tokens.size())
        continue;
      const std::string what = (read.is_again ? "read again at " : "read at ") +
                               std::to_string(read.offset) + ", mark " +
                               std::to_string(mark.size());
      // The buffers start on a page: their own addresses are checked, not only their step
      // with the offset, so that a buffer placed anywhere else fails whatever the allocator does.
      if (!read.is_again && ++reads > 2) {
        EXPECT_EQ(read.offset % 4096, 0U) << what;
        EXPECT_EQ(read.address % 4096, 0U) << what;
      }
      if (read.size >= 4096) {
        EXPECT_EQ(read.address % 4096, read.offset % 64) << what;
      }
      reads_again += read.is_again ? 1 : 0;
    }
    EXPECT_GT(reads, 10);
    EXPECT_GT(reads_again, 10);
  }
}

}  // namespace
}  // namespace extreme_rows
