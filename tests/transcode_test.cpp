// The conversion of UTF-16 and UTF-32 to UTF-8 as pure functions: every copy of ASCII runs
// against the plain one, and characters never split at the end of the output or of the input.
#include "transcode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "reference.hpp"

namespace extreme_rows {
namespace {

constexpr text_encoding converted[] = {text_encoding::utf16le, text_encoding::utf16be,
                                       text_encoding::utf32le, text_encoding::utf32be};

// Code units in the width and byte order of `encoding`, without a mark.
std::string units_of(text_encoding encoding, const std::vector<char32_t>& units) {
  const std::size_t width = unit_width(encoding);
  const bool is_little = encoding == text_encoding::utf16le || encoding == text_encoding::utf32le;
  std::string bytes;
  for (const char32_t unit : units) {
    for (std::size_t i = 0; i < width; ++i)
      bytes += static_cast<char>(
          static_cast<unsigned char>(unit >> 8 * (is_little ? i : width - 1 - i)));
  }
  return bytes;
}

const unsigned char* data_of(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Runs that are ASCII, that only look like it in one byte (U+3100, U+0031 with a high byte),
// that are Latin-1 (U+0080 to U+00FF), and random units below U+0100 and above.
TEST(transcode, every_ascii_copy_agrees_with_the_plain_one) {
  std::mt19937 random(5);
  std::vector<std::vector<char32_t>> runs;
  for (const char32_t first : {0x00U, 0x30U, 0x70U, 0x80U, 0xF0U, 0x100U, 0x3100U}) {
    std::vector<char32_t> run(40);
    for (std::size_t i = 0; i < run.size(); ++i)
      run[i] = first + static_cast<char32_t>(i % 16);
    runs.push_back(run);
  }
  for (int round = 0; round < 200; ++round) {
    std::vector<char32_t> run(static_cast<std::size_t>(random() % 70));
    for (char32_t& unit : run)
      unit = random() % 4 == 0 ? static_cast<char32_t>(random() % 0x300) : random() % 0x80;
    runs.push_back(run);
  }
  const ascii_copy plain = available_ascii_copies().front();
  for (const auto& copy : available_ascii_copies()) {
    for (const text_encoding encoding : converted) {
      for (const auto& run : runs) {
        const std::string bytes = units_of(encoding, run);
        std::string expected(run.size(), '\0');
        std::string got(run.size(), '\0');
        const std::size_t want = plain.copy(encoding, data_of(bytes), run.size(), expected.data());
        ASSERT_EQ(copy.copy(encoding, data_of(bytes), run.size(), got.data()), want)
            << copy.name << ", encoding " << static_cast<int>(encoding);
        EXPECT_EQ(got.substr(0, want), expected.substr(0, want)) << copy.name;
        // The plain copy takes exactly the leading blocks of 16 that are all ASCII.
        std::size_t ascii = 0;
        while (ascii + 16 <= run.size() &&
               std::all_of(run.begin() + static_cast<std::ptrdiff_t>(ascii),
                           run.begin() + static_cast<std::ptrdiff_t>(ascii + 16),
                           [](char32_t unit) { return unit < 0x80; }))
          ascii += 16;
        EXPECT_EQ(want, ascii);
      }
    }
  }
}

// Output of every small size: a character whose UTF-8 form does not fit is left whole for the
// next call, and the calls together give the whole text.
TEST(transcode, never_splits_a_character_at_the_end_of_the_output) {
  // 1, 2, 3 and 4 bytes in UTF-8: 5, ó, €, and U+1F600 (a surrogate pair in UTF-16).
  const std::string text =
      "5\xC3\xB3\xE2\x82\xAC\xF0\x9F\x98\x80"
      "5";
  for (const text_encoding encoding : converted) {
    const bool is_utf16 = unit_width(encoding) == 2;
    const std::vector<char32_t> units =
        is_utf16 ? std::vector<char32_t>{U'5', 0xF3, 0x20AC, 0xD83D, 0xDE00, U'5'}
                 : std::vector<char32_t>{U'5', 0xF3, 0x20AC, 0x1F600, U'5'};
    const std::string bytes = units_of(encoding, units);
    for (std::size_t room = 1; room <= 5; ++room) {
      std::string got;
      std::size_t used = 0;
      while (used < bytes.size()) {
        std::string out(room, '\0');
        conversion step = convert_to_utf8(encoding, {data_of(bytes) + used, bytes.size() - used},
                                          true, {out.data(), out.size()});
        if (step.written == 0) {
          // The next character needs more room than this: at most 4 bytes.
          out.assign(4, '\0');
          step = convert_to_utf8(encoding, {data_of(bytes) + used, bytes.size() - used}, true,
                                 {out.data(), out.size()});
          ASSERT_NE(step.written, 0U) << "room " << room;
        }
        got += out.substr(0, step.written);
        used += step.used;
      }
      EXPECT_EQ(got, text) << "encoding " << static_cast<int>(encoding) << ", room " << room;
    }
  }
}

// A character whose bytes are not all there waits for more, unless none will come: then its
// bytes are not text, and become U+FFFD.
TEST(transcode, waits_for_the_rest_of_a_character_unless_at_the_end) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    text_encoding encoding;
    std::string bytes;
    std::size_t used_before_the_end;
    std::string text_at_the_end;
  } cases[] = {
      {text_encoding::utf16le, std::string("5\0\x3D", 3), 2, "5" + replacement},
      {text_encoding::utf16le, std::string("5\0\x3D\xD8", 4), 2, "5" + replacement},
      {text_encoding::utf16be,
       std::string("\0"
                   "5\xD8\x3D\xDE",
                   5),
       2, "5" + replacement + replacement},
      {text_encoding::utf32le, std::string("5\0\0\0\x01\0", 6), 4, "5" + replacement},
  };
  for (const auto& c : cases) {
    std::string out(16, '\0');
    const conversion waiting =
        convert_to_utf8(c.encoding, {data_of(c.bytes), c.bytes.size()}, false, {out.data(), 16});
    EXPECT_EQ(waiting.used, c.used_before_the_end) << c.bytes.size();
    EXPECT_EQ(out.substr(0, waiting.written), "5");
    const conversion ended =
        convert_to_utf8(c.encoding, {data_of(c.bytes), c.bytes.size()}, true, {out.data(), 16});
    EXPECT_EQ(ended.used, c.bytes.size());
    EXPECT_EQ(out.substr(0, ended.written), c.text_at_the_end) << c.bytes.size();
  }
}

}  // namespace
}  // namespace extreme_rows
