// Finds the separators between tokens, and the first byte of the next token: the separator
// scan.
#pragma once

#include <span>

namespace extreme_rows {

// Tokens are split by exactly the white space of the C locale: tab, line feed, vertical tab,
// form feed, carriage return and space. Every other value, NUL and 0x80 to 0xFF included, is a
// token byte, whatever the locale.
constexpr bool is_separator(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// One way of searching a block. The best that the processor can run is chosen once; the others
// are kept so that tests can check each against the plain loop.
struct separator_search {
  const char* name;
  // The first separator in [first, last), or last when there is none.
  const char* (*find_separator)(const char* first, const char* last);
  // The first byte in [first, last) that is not a separator, or last when there is none.
  const char* (*find_token_byte)(const char* first, const char* last);
};

const separator_search& best_separator_search();

// Every search that this build has and this processor can run, the plain loop first.
std::span<const separator_search> available_separator_searches();

}  // namespace extreme_rows
