// Finds the separators between tokens, and the first byte of the next token, in a block of input.
#pragma once

namespace extreme_rows {

// Tokens are split by exactly these six bytes: tab, line feed, vertical tab, form feed, carriage
// return and space. Every other value, NUL and 0x80 to 0xFF included, is a token byte.
constexpr bool is_separator(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Returns the first separator in [first, last), or last when there is none.
const char* find_separator(const char* first, const char* last);

// Returns the first byte in [first, last) that is not a separator, or last when there is none.
const char* find_token_byte(const char* first, const char* last);

namespace detail {

// One way of searching a block, kept apart so that tests can check each against the others.
struct separator_search {
  const char* name;
  const char* (*find_separator)(const char* first, const char* last);
  const char* (*find_token_byte)(const char* first, const char* last);
};

// Every search that this build has and this processor can run, the plain loop first.
struct separator_search_list {
  const separator_search* first;
  const separator_search* last;
};
separator_search_list available_separator_searches();

}  // namespace detail
}  // namespace extreme_rows
