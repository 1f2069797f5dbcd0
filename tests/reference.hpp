// A deliberately plain statement of what the program computes, written apart from the real
// code so that tests can check the one against the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace extreme_rows::testing {

inline std::vector<std::string> split_tokens(std::string_view bytes, std::size_t limit) {
  std::vector<std::string> tokens;
  std::string current;
  for (const char c : bytes) {
    const bool is_blank = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    if (!is_blank) {
      current += c;
      continue;
    }
    if (!current.empty())
      tokens.push_back(current);
    current.clear();
  }
  if (!current.empty())
    tokens.push_back(current);
  if (tokens.size() > limit)
    tokens.resize(limit);
  return tokens;
}

inline bool is_less(const std::string& a, const std::string& b) {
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
