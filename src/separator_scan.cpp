// The separator search: a vector version for x86-64 and a plain loop for everything else.
//
// This is the one hot loop of the program, so it is written by hand: the standard algorithms
// test a byte at a time, which was measured at about 1.5 times the cost of reading the file.
// All six separators are at most 0x20, and the test below is exact, so that a long run of NUL
// or other control bytes inside a token costs no more than a run of digits.
#include "separator_scan.hpp"

#include <iterator>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define EXTREME_ROWS_HAVE_X86_SEARCH 1
#include <immintrin.h>
#endif

namespace extreme_rows {
namespace {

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

#ifdef EXTREME_ROWS_HAVE_X86_SEARCH

// A byte is a separator when it equals 0x20 or when it minus 9 is at most 4 as an unsigned
// value; the minimum with 4 turns that unsigned test into an equality, which SSE2 has.
__m128i separator_lanes_sse2(__m128i bytes) {
  const __m128i is_space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
  return _mm_or_si128(is_space, is_control);
}

unsigned separator_mask_sse2(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(separator_lanes_sse2(bytes)));
}

const char* find_separator_sse2(const char* first, const char* last) {
  for (; last - first >= 16; first += 16) {
    const unsigned mask = separator_mask_sse2(first);
    if (mask != 0)
      return first + __builtin_ctz(mask);
  }
  return find_separator_plain(first, last);
}

const char* find_token_byte_sse2(const char* first, const char* last) {
  for (; last - first >= 16; first += 16) {
    const unsigned mask = ~separator_mask_sse2(first) & 0xFFFFU;
    if (mask != 0)
      return first + __builtin_ctz(mask);
  }
  return find_token_byte_plain(first, last);
}

__attribute__((target("avx2"))) __m256i separator_lanes_avx2(__m256i bytes) {
  const __m256i is_space = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' '));
  const __m256i shifted = _mm256_sub_epi8(bytes, _mm256_set1_epi8('\t'));
  const __m256i is_control =
      _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(4)), shifted);
  return _mm256_or_si256(is_space, is_control);
}

__attribute__((target("avx2"))) unsigned separator_mask_avx2(const char* at) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return static_cast<unsigned>(_mm256_movemask_epi8(separator_lanes_avx2(bytes)));
}

// Tokens are usually long runs without a separator, so two vectors are tested per step and
// the exact place is looked for only once either holds one.
__attribute__((target("avx2"))) const char* find_separator_avx2(const char* first,
                                                                const char* last) {
  for (; last - first >= 64; first += 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 32));
    const __m256i either = _mm256_or_si256(separator_lanes_avx2(low), separator_lanes_avx2(high));
    if (_mm256_movemask_epi8(either) != 0)
      break;
  }
  for (; last - first >= 32; first += 32) {
    const unsigned mask = separator_mask_avx2(first);
    if (mask != 0)
      return first + __builtin_ctz(mask);
  }
  return find_separator_sse2(first, last);
}

__attribute__((target("avx2"))) const char* find_token_byte_avx2(const char* first,
                                                                 const char* last) {
  for (; last - first >= 32; first += 32) {
    const unsigned mask = ~separator_mask_avx2(first);
    if (mask != 0)
      return first + __builtin_ctz(mask);
  }
  return find_token_byte_sse2(first, last);
}

#endif

constexpr detail::separator_search all_searches[] = {
    {"plain", find_separator_plain, find_token_byte_plain},
#ifdef EXTREME_ROWS_HAVE_X86_SEARCH
    {"sse2", find_separator_sse2, find_token_byte_sse2},
    {"avx2", find_separator_avx2, find_token_byte_avx2},
#endif
};

bool is_runnable(const detail::separator_search& search) {
#ifdef EXTREME_ROWS_HAVE_X86_SEARCH
  if (search.find_separator == find_separator_avx2)
    return __builtin_cpu_supports("avx2") != 0;
#else
  (void)search;
#endif
  return true;
}

const detail::separator_search& best_search() {
  const detail::separator_search* best = std::begin(all_searches);
  for (const auto& search : all_searches)
    if (is_runnable(search))
      best = &search;
  return *best;
}

const detail::separator_search& chosen_search() {
  static const detail::separator_search& chosen = best_search();
  return chosen;
}

}  // namespace

const char* find_separator(const char* first, const char* last) {
  return chosen_search().find_separator(first, last);
}

const char* find_token_byte(const char* first, const char* last) {
  // Tokens are mostly split by one line end, so a short run is stepped over before the
  // vector search is asked.
  for (int i = 0; i < 2 && first != last; ++i, ++first)
    if (!is_separator(static_cast<unsigned char>(*first)))
      return first;
  return chosen_search().find_token_byte(first, last);
}

namespace detail {

separator_search_list available_separator_searches() {
  const separator_search* last = std::begin(all_searches);
  while (last != std::end(all_searches) && is_runnable(*last))
    ++last;
  return {std::begin(all_searches), last};
}

}  // namespace detail
}  // namespace extreme_rows
