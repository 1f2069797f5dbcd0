// The order of two tokens: the shorter is the smaller, and tokens of one length compare byte
// by byte, each byte taken as an unsigned value.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "input_source.hpp"
#include "token.hpp"

namespace extreme_rows {

std::strong_ordering compare_tokens(std::string_view a, std::string_view b);

// The same order for tokens wherever their bytes are. Bytes known only by their place are read
// again from `source`; the result is empty when that read fails or comes up short.
std::optional<std::strong_ordering> compare_tokens(const token& a, const token& b,
                                                   input_source* source);

}  // namespace extreme_rows
