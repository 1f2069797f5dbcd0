// The order of two tokens: the shorter is the smaller, and tokens of one length compare byte
// by byte, each byte taken as an unsigned value.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "input_source.hpp"
#include "token.hpp"

namespace extreme_rows {

std::strong_ordering compare_tokens(std::string_view a, std::string_view b);

// The same order for tokens wherever their bytes are. Bytes known only by their place are read
// again from `source`; the result is empty when that read fails or comes up short.
std::optional<std::strong_ordering> compare_tokens(const token& a, const token& b,
                                                   input_source* source);

// The order of two byte strings at their first difference, and how many bytes before it were
// equal (all of them, when the order is equal).
struct prefix_order {
  std::strong_ordering order = std::strong_ordering::equal;
  std::uint64_t equal_count = 0;
};

// Compares `piece`, the bytes of one token from `position` on, with the bytes of `held` at the
// same positions; position + piece.size() is at most held.size().
prefix_order compare_with_held(std::span<const char> piece, std::uint64_t position,
                               const held_bytes& held);

}  // namespace extreme_rows
