// The text of the input: each byte-order mark and byte order, what is not text, and marks and
// characters split across reads of any size.
#include "decoded_input.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "memory_input.hpp"
#include "reference.hpp"

namespace extreme_rows {
namespace {

// Everything that `input` hands out, in reads of at most `read_size` bytes.
std::string read_all(byte_input& input, std::size_t read_size) {
  std::string text;
  std::string buffer(read_size, '\0');
  for (;;) {
    const read_result got = input.read({buffer.data(), buffer.size()});
    EXPECT_EQ(got.failed, failure::none);
    if (got.failed != failure::none || got.count == 0)
      return text;
    text.append(buffer.data(), got.count);
  }
}

struct decoding_case {
  const char* name;
  std::string bytes;
  std::string text;
  text_encoding encoding;
};

std::string utf16le(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii)
    bytes += std::string{c, '\0'};
  return bytes;
}

std::vector<decoding_case> decoding_cases() {
  using std::string;
  const string bom16le = "\xFF\xFE";
  const string bom16be = "\xFE\xFF";
  const string bom32le("\xFF\xFE\0\0", 4);
  const string bom32be("\0\0\xFE\xFF", 4);
  const string replacement = "\xEF\xBF\xBD";
  // Long enough for the copy of ASCII runs, with a character of two UTF-8 bytes inside a run.
  const string digits(70, '7');
  return {
      {"no mark", "5\r\n12\n7", "5\r\n12\n7", text_encoding::bytes},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "5\n12",
       "5\n12", text_encoding::utf8},
      {"UTF-8 mark only", "\xEF\xBB\xBF", "", text_encoding::utf8},
      {"a mark past offset 0", "5 \xEF\xBB\xBF\xFF\xFE", "5 \xEF\xBB\xBF\xFF\xFE",
       text_encoding::bytes},
      {"the start of a mark only", "\xEF\xBB", "\xEF\xBB", text_encoding::bytes},
      {"the start of the UTF-32 mark", string("\0\0\xFE", 3), string("\0\0\xFE", 3),
       text_encoding::bytes},
      {"UTF-16 LE", bom16le + utf16le("5\r\n12\r\n7\r\n"), "5\r\n12\r\n7\r\n",
       text_encoding::utf16le},
      {"UTF-16 BE",
       bom16be + string("\0"
                        "5\0\n\0"
                        "1\0"
                        "2",
                        8),
       "5\n12", text_encoding::utf16be},
      {"UTF-16 mark only", bom16le, "", text_encoding::utf16le},
      {"UTF-32 LE", bom32le + string("5\0\0\0\n\0\0\0", 8), "5\n", text_encoding::utf32le},
      {"UTF-32 BE",
       bom32be + string("\0\0\0"
                        "7",
                        4),
       "7", text_encoding::utf32be},
      {"UTF-32 mark only", bom32le, "", text_encoding::utf32le},
      {"Polish letters", bom16le + string("\x05\x01\x42\x01\x7C\x01", 6),
       "\xC4\x85\xC5\x82\xC5\xBC", text_encoding::utf16le},
      {"a character of three UTF-8 bytes", bom16be + string("\x20\xAC", 2), "\xE2\x82\xAC",
       text_encoding::utf16be},
      {"outside the Basic Multilingual Plane", bom16le + string("\x3D\xD8\x00\xDE", 4),
       "\xF0\x9F\x98\x80", text_encoding::utf16le},
      {"the same in UTF-32", bom32be + string("\0\x01\xF6\0", 4), "\xF0\x9F\x98\x80",
       text_encoding::utf32be},
      {"ASCII runs around another letter",
       bom16le + utf16le(digits) + string("\x05\x01", 2) + utf16le(digits),
       digits + "\xC4\x85" + digits, text_encoding::utf16le},
      {"a lone high surrogate",
       bom16le + string("\x00\xD8"
                        "5\0",
                        4),
       replacement + "5", text_encoding::utf16le},
      {"a lone low surrogate",
       bom16le + string("\x00\xDC"
                        "5\0",
                        4),
       replacement + "5", text_encoding::utf16le},
      {"two high surrogates", bom16le + string("\x00\xD8\x3D\xD8\x00\xDE", 6),
       replacement + "\xF0\x9F\x98\x80", text_encoding::utf16le},
      {"a high surrogate at the end", bom16le + string("5\0\x00\xD8", 4), "5" + replacement,
       text_encoding::utf16le},
      {"a final odd byte",
       bom16le + string("5\0"
                        "6",
                        3),
       "5" + replacement, text_encoding::utf16le},
      {"FF FE 00 is UTF-16 with a final odd byte", bom16le + string("\0", 1), replacement,
       text_encoding::utf16le},
      {"past U+10FFFF",
       bom32le + string("\0\0\x11\0"
                        "5\0\0\0",
                        8),
       replacement + "5", text_encoding::utf32le},
      {"a surrogate in UTF-32", bom32be + string("\0\0\xD8\0", 4), replacement,
       text_encoding::utf32be},
      {"an incomplete UTF-32 unit",
       bom32le + string("5\0\0\0"
                        "6\0",
                        6),
       "5" + replacement, text_encoding::utf32le},
  };
}

// Every case, with the input read a byte at a time or in odd blocks, and the text taken in
// reads of every size from one byte, which splits the mark and the characters.
TEST(decoded_input, reads_the_text_that_the_mark_names) {
  for (const auto& c : decoding_cases()) {
    // The plain reference decodes the same way; the fuzzer relies on it.
    EXPECT_EQ(testing::decode_text(c.bytes), c.text) << c.name;
    for (const std::vector<std::size_t>& blocks :
         {std::vector<std::size_t>{}, {1}, {3}, {2, 5, 1}}) {
      for (const std::size_t read_size : {1U, 2U, 3U, 7U, 4096U}) {
        testing::memory_input raw(c.bytes);
        raw.block_sizes = blocks;
        decoded_input input(raw);
        ASSERT_EQ(input.start(), failure::none);
        EXPECT_EQ(input.encoding(), c.encoding) << c.name;
        EXPECT_EQ(read_all(input, read_size), c.text)
            << c.name << ", blocks " << blocks.size() << ", reads of " << read_size;
      }
    }
  }
}

// Code units as the file holds them: the mark of `encoding`, then each unit in its width and
// byte order.
std::string encode_units(text_encoding encoding, const std::vector<char32_t>& units) {
  const bool is_wide = encoding == text_encoding::utf32le || encoding == text_encoding::utf32be;
  const bool is_little = encoding == text_encoding::utf16le || encoding == text_encoding::utf32le;
  const std::size_t width = is_wide ? 4 : 2;
  std::string bytes;
  const auto put = [&](char32_t unit) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (is_little ? i : width - 1 - i);
      bytes += static_cast<char>(static_cast<unsigned char>(unit >> shift));
    }
  };
  put(0xFEFF);
  for (const char32_t unit : units)
    put(unit);
  return bytes;
}

constexpr text_encoding utf16_encodings[] = {text_encoding::utf16le, text_encoding::utf16be};
constexpr text_encoding utf32_encodings[] = {text_encoding::utf32le, text_encoding::utf32be};

// The units at the edges of each rule, each followed by a 5 to show that the next unit is read
// by itself, checked by the UTF-8 bytes that they give.
TEST(decoded_input, decodes_the_units_at_the_edges_of_each_rule) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::vector<char32_t> units;
    std::string text;
    bool is_utf16;
    bool is_utf32;
  } cases[] = {
      {{0x7F}, "\x7F", true, true},
      {{0x80}, "\xC2\x80", true, true},
      {{0x7FF}, "\xDF\xBF", true, true},
      {{0x800}, "\xE0\xA0\x80", true, true},
      {{0xD7FF}, "\xED\x9F\xBF", true, true},
      {{0xD800}, replacement, true, true},
      {{0xDBFF}, replacement, true, true},
      {{0xDC00}, replacement, true, true},
      {{0xDFFF}, replacement, true, true},
      {{0xE000}, "\xEE\x80\x80", true, true},
      {{0xFFFD}, replacement, true, true},
      {{0xFFFF}, "\xEF\xBF\xBF", true, true},
      // Surrogate pairs, and pairs that are none.
      {{0xD800, 0xDC00}, "\xF0\x90\x80\x80", true, false},
      {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", true, false},
      {{0xD800, 0xDFFF}, "\xF0\x90\x8F\xBF", true, false},
      {{0xDBFF, 0xDC00}, "\xF4\x8F\xB0\x80", true, false},
      {{0xDC00, 0xDC00}, replacement + replacement, true, false},
      {{0xDFFF, 0xD800}, replacement + replacement, true, false},
      {{0xD800, 0xD800, 0xDC00}, replacement + "\xF0\x90\x80\x80", true, false},
      {{0xD800, 0xDC00}, replacement + replacement, false, true},
      // Past U+FFFF, where only UTF-32 has single units.
      {{0x10000}, "\xF0\x90\x80\x80", false, true},
      {{0x10FFFF}, "\xF4\x8F\xBF\xBF", false, true},
      {{0x110000}, replacement, false, true},
      {{0xFFFFFFFF}, replacement, false, true},
  };
  for (const auto& c : cases) {
    std::vector<text_encoding> encodings;
    if (c.is_utf16)
      encodings.insert(encodings.end(), std::begin(utf16_encodings), std::end(utf16_encodings));
    if (c.is_utf32)
      encodings.insert(encodings.end(), std::begin(utf32_encodings), std::end(utf32_encodings));
    std::vector<char32_t> units = c.units;
    units.push_back(U'5');
    for (const text_encoding encoding : encodings) {
      const std::string bytes = encode_units(encoding, units);
      EXPECT_EQ(testing::decode_text(bytes), c.text + "5")
          << "unit " << std::hex << static_cast<std::uint32_t>(c.units[0]);
      for (const std::vector<std::size_t>& blocks : {std::vector<std::size_t>{}, {1}}) {
        testing::memory_input raw(bytes);
        raw.block_sizes = blocks;
        decoded_input input(raw);
        ASSERT_EQ(input.start(), failure::none);
        EXPECT_EQ(read_all(input, 4096), c.text + "5")
            << "unit " << std::hex << static_cast<std::uint32_t>(c.units[0]) << ", encoding "
            << static_cast<int>(encoding) << ", blocks " << blocks.size();
      }
    }
  }
}

// Runs of 16 units and more go through the copy of ASCII runs: those that are ASCII come out
// in their order, and those that only look like it in one byte (U+3100 is 00 31 in UTF-16 LE)
// are decoded one by one.
TEST(decoded_input, copies_ascii_runs_in_every_width_and_byte_order) {
  std::vector<char32_t> ascii;
  std::string ascii_text;
  for (const char c : std::string("0123456789abcdefghijklmnopqrstuvwxyz")) {
    ascii.push_back(static_cast<unsigned char>(c));
    ascii_text += c;
  }
  std::vector<char32_t> like_ascii;
  std::string like_ascii_text;
  for (char32_t high = 0x01; high <= 0x20; ++high) {
    like_ascii.push_back(high << 8);
    testing::append_utf8(like_ascii_text, high << 8);
  }
  // U+0080 to U+00FF (Polish ó is U+00F3) have no bit set above the low byte, as ASCII has
  // none above its low 7 bits: the copy must still take them one by one.
  std::vector<char32_t> latin1;
  std::string latin1_text;
  for (char32_t unit = 0x80; unit <= 0xFF; ++unit) {
    latin1.push_back(unit);
    testing::append_utf8(latin1_text, unit);
  }
  std::vector<char32_t> mixed = ascii;
  mixed.insert(mixed.end(), like_ascii.begin(), like_ascii.end());
  mixed.insert(mixed.end(), ascii.begin(), ascii.end());
  const struct {
    const char* name;
    std::vector<char32_t> units;
    std::string text;
  } runs[] = {
      {"ASCII", ascii, ascii_text},
      {"U+XX00", like_ascii, like_ascii_text},
      {"ASCII, U+XX00, ASCII", mixed, ascii_text + like_ascii_text + ascii_text},
      {"U+0080 to U+00FF", latin1, latin1_text},
  };
  for (const auto& run : runs) {
    for (const text_encoding encoding : {text_encoding::utf16le, text_encoding::utf16be,
                                         text_encoding::utf32le, text_encoding::utf32be}) {
      const std::string bytes = encode_units(encoding, run.units);
      ASSERT_EQ(testing::decode_text(bytes), run.text) << run.name;
      testing::memory_input raw(bytes);
      decoded_input input(raw);
      ASSERT_EQ(input.start(), failure::none);
      EXPECT_EQ(read_all(input, 4096), run.text)
          << run.name << ", encoding " << static_cast<int>(encoding);
    }
  }
}

// Text with no mark or a UTF-8 mark is read again by its own offsets; converted text cannot be.
TEST(decoded_input, reads_again_past_the_mark_where_the_text_is_not_converted) {
  testing::memory_input with_mark(
      "\xEF\xBB\xBF"
      "123456");
  decoded_input utf8(with_mark);
  ASSERT_EQ(utf8.start(), failure::none);
  EXPECT_TRUE(utf8.is_seekable());
  std::string again(3, '\0');
  const read_result got = utf8.read_at(2, {again.data(), again.size()});
  EXPECT_EQ(got.failed, failure::none);
  EXPECT_EQ(again.substr(0, got.count), "345");

  testing::memory_input pipe(
      "\xEF\xBB\xBF"
      "1",
      false);
  decoded_input from_pipe(pipe);
  ASSERT_EQ(from_pipe.start(), failure::none);
  EXPECT_FALSE(from_pipe.is_seekable());

  testing::memory_input converted(
      std::string("\xFF\xFE"
                  "1\0",
                  4));
  decoded_input utf16(converted);
  ASSERT_EQ(utf16.start(), failure::none);
  EXPECT_FALSE(utf16.is_seekable());
  EXPECT_EQ(utf16.read_at(0, {again.data(), again.size()}).failed, failure::read_failed);
}

// A read that fails, while the mark is looked for or later, fails the read that hands out text,
// and every read after it, even where the raw input would go on: bytes would be lost between.
TEST(decoded_input, passes_on_a_failed_read_for_good) {
  for (const std::string& bytes : {std::string("\xFF\xFE"
                                               "1\0"
                                               "2\0"
                                               "3\0",
                                               8),
                                   std::string("123")}) {
    for (const bool is_failure_lasting : {true, false}) {
      for (int failing = 1; failing <= 6; ++failing) {
        testing::memory_input raw(bytes);
        raw.block_sizes = {1};
        raw.failing_read = failing;
        raw.is_failure_lasting = is_failure_lasting;
        decoded_input input(raw);
        // A failure while the mark is looked for fails every read after it too.
        (void)input.start();
        std::string buffer(16, '\0');
        int failed_reads = 0;
        for (int read = 0; read < 12; ++read) {
          const read_result got = input.read({buffer.data(), buffer.size()});
          if (got.failed != failure::none) {
            ++failed_reads;
            continue;
          }
          EXPECT_EQ(failed_reads, 0) << "a read after the failure handed out " << got.count;
          if (got.count == 0)
            break;
        }
        // The raw input has fewer reads than `failing` when it ends first.
        if (raw.reads_made() >= failing) {
          EXPECT_NE(failed_reads, 0) << bytes.size() << " bytes, read " << failing;
        }
      }
    }
  }
}

// Once the search for a mark has seen the end, the end is not read again: a FIFO could hand a
// later writer's bytes to that read.
TEST(decoded_input, reads_no_more_once_the_end_was_seen) {
  testing::memory_input raw("\xEF\xBB");
  decoded_input input(raw);
  ASSERT_EQ(input.start(), failure::none);
  EXPECT_EQ(read_all(input, 16), "\xEF\xBB");
  EXPECT_EQ(raw.reads_made(), 2);
}

}  // namespace
}  // namespace extreme_rows
