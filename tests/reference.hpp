// A deliberately plain statement of what the program computes, written apart from the real
// code so that tests can check the one against the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace extreme_rows::testing {

inline void append_utf8(std::string& text, std::uint32_t code_point) {
  const auto add = [&text](std::uint32_t bits) { text += static_cast<char>(bits); };
  if (code_point < 0x80) {
    add(code_point);
  } else if (code_point < 0x800) {
    add(0xC0 | code_point >> 6);
    add(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    add(0xE0 | code_point >> 12);
    add(0x80 | (code_point >> 6 & 0x3F));
    add(0x80 | (code_point & 0x3F));
  } else {
    add(0xF0 | code_point >> 18);
    add(0x80 | (code_point >> 12 & 0x3F));
    add(0x80 | (code_point >> 6 & 0x3F));
    add(0x80 | (code_point & 0x3F));
  }
}

// The text of a file: the bytes after a UTF-8 byte-order mark; after a UTF-16 or UTF-32 mark,
// its code units in UTF-8, with U+FFFD for each unit that is not text and for an incomplete unit
// at the end; without a mark, the bytes as they are.
inline std::string decode_text(std::string_view bytes) {
  const auto starts = [bytes](std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
  };
  if (starts("\xEF\xBB\xBF"))
    return std::string(bytes.substr(3));
  std::size_t unit = 0;
  bool is_little = false;
  if (starts(std::string_view("\xFF\xFE\0\0", 4)))
    unit = 4, is_little = true;
  else if (starts(std::string_view("\0\0\xFE\xFF", 4)))
    unit = 4;
  else if (starts("\xFE\xFF"))
    unit = 2;
  else if (starts("\xFF\xFE"))
    unit = 2, is_little = true;
  else
    return std::string(bytes);
  // The mark is one code unit.
  const std::string_view rest = bytes.substr(unit);
  std::vector<std::uint32_t> units;
  for (std::size_t at = 0; at + unit <= rest.size(); at += unit) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < unit; ++i) {
      const std::size_t from = is_little ? at + unit - 1 - i : at + i;
      value = value << 8 | static_cast<unsigned char>(rest[from]);
    }
    units.push_back(value);
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t value = units[i];
    const bool is_high = value >= 0xD800 && value <= 0xDBFF;
    if (unit == 2 && is_high && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(text, 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (value < 0xD800 || (value > 0xDFFF && value <= 0x10FFFF)) {
      append_utf8(text, value);
    } else {
      append_utf8(text, 0xFFFD);
    }
  }
  if (rest.size() % unit != 0)
    append_utf8(text, 0xFFFD);
  return text;
}

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The tokens of `bytes`, as views into it.
inline std::vector<std::string_view> split_tokens(std::string_view bytes, std::size_t limit) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (tokens.size() < limit) {
    while (at < bytes.size() && is_blank(bytes[at]))
      ++at;
    if (at == bytes.size())
      break;
    const std::size_t first = at;
    while (at < bytes.size() && !is_blank(bytes[at]))
      ++at;
    tokens.push_back(bytes.substr(first, at - first));
  }
  return tokens;
}

inline bool is_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y)
      return x < y;
  }
  return false;
}

// The 1-based rows of the smallest and the largest of the first `limit` tokens, earliest row
// on ties; empty when there is no token.
inline std::optional<std::pair<int, int>> reference_rows(std::string_view bytes,
                                                         std::size_t limit = 1000) {
  const auto tokens = split_tokens(bytes, limit);
  if (tokens.empty())
    return std::nullopt;
  std::size_t smallest = 0;
  std::size_t largest = 0;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (is_less(tokens[i], tokens[smallest]))
      smallest = i;
    if (is_less(tokens[largest], tokens[i]))
      largest = i;
  }
  return std::pair{static_cast<int>(smallest) + 1, static_cast<int>(largest) + 1};
}

}  // namespace extreme_rows::testing
