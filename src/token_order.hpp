// The order of two tokens: the shorter is the smaller, and tokens of one length compare byte
// by byte, each byte taken as an unsigned value.
#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

namespace extreme_rows {

// The order of two whole tokens.
std::strong_ordering compare_tokens(std::string_view a, std::string_view b);

// How two runs of bytes of one length compare: the sign of a against b at their first
// difference, and how many bytes before it are equal (all of them when the sign is 0).
struct run_order {
  int sign = 0;
  std::size_t equal_count = 0;
};

run_order compare_runs(const char* a, const char* b, std::size_t count);

}  // namespace extreme_rows
