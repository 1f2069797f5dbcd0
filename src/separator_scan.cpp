// The separator scan: the plain loop that every other search is tested against, eight bytes at
// a time where no vector search is built, and the choice of the best search that the processor
// runs. The vector searches are in a file for each instruction set.
//
// This is the one hot loop of the program, so it is written by hand: a byte-at-a-time search,
// by the standard algorithms or by hand, costs more than reading the file (bench/README.md).
// The tests are exact, so that a long run of NUL or other control bytes inside a token costs no
// more than a run of digits.
#include "separator_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "separator_kernel.hpp"

namespace extreme_rows {

const char* find_separator_plain(const char* first, const char* last) {
  while (first != last && !is_separator(static_cast<unsigned char>(*first)))
    ++first;
  return first;
}

const char* find_token_byte_plain(const char* first, const char* last) {
  while (first != last && is_separator(static_cast<unsigned char>(*first)))
    ++first;
  return first;
}

namespace {

// Every separator is below 0x21, and a 64-bit word holds a byte below 0x21 exactly when this
// is not zero (the borrow of the subtraction marks only bytes at or after a true one, so the
// answer is exact though the marks are not). Only a word that answers yes is searched a byte
// at a time; byte order plays no part, since the word tells whether and never where. A long
// token of digits passes at about an eighth of the plain loop's steps.
bool has_byte_below_0x21(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t high_bits = 0x8080808080808080U;
  return ((word - ones * 0x21) & ~word & high_bits) != 0;
}

const char* find_separator_words(const char* first, const char* last) {
  for (; last - first >= 8; first += 8) {
    std::uint64_t word;
    std::memcpy(&word, first, sizeof word);
    if (!has_byte_below_0x21(word))
      continue;
    const char* found = find_separator_plain(first, first + 8);
    if (found != first + 8)
      return found;
  }
  return find_separator_plain(first, last);
}

// From the narrowest to the widest; each needs what the ones before it need.
constexpr separator_search all_searches[] = {
    {"plain", find_separator_plain, find_token_byte_plain},
    {"words", find_separator_words, find_token_byte_plain},
#ifdef EXTREME_ROWS_HAVE_X86_SEARCH
    {"sse2", find_separator_sse2, find_token_byte_sse2},
    {"avx2", find_separator_avx2, find_token_byte_avx2},
#endif
#ifdef EXTREME_ROWS_HAVE_NEON_SEARCH
    {"neon", find_separator_neon, find_token_byte_neon},
#endif
};

bool is_runnable(const separator_search& search) {
#ifdef EXTREME_ROWS_HAVE_X86_SEARCH
  if (search.find_separator == find_separator_avx2)
    return __builtin_cpu_supports("avx2") != 0;
#else
  (void)search;
#endif
  return true;
}

std::span<const separator_search> runnable_searches() {
  std::size_t count = 0;
  while (count < std::size(all_searches) && is_runnable(all_searches[count]))
    ++count;
  return {all_searches, count};
}

}  // namespace

const separator_search& best_separator_search() {
  static const separator_search& best = runnable_searches().back();
  // The span is a temporary, but what it refers to, all_searches, is a static array.
  // cppcheck-suppress returnTempReference
  return best;
}

std::span<const separator_search> available_separator_searches() { return runnable_searches(); }

}  // namespace extreme_rows
