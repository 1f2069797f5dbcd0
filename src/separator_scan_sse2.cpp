// The separator search with SSE2, which every x86-64 processor has: 16 bytes a test.
#include "separator_kernel.hpp"

#ifdef EXTREME_ROWS_HAVE_X86_SEARCH

#include <cstdint>

#include <immintrin.h>

namespace extreme_rows {
namespace {

struct sse2_lanes : lanes_of_16 {
  // A byte is a separator when it equals 0x20 or when it minus 9 is at most 4 as an unsigned
  // value; the minimum with 4 turns that unsigned test into an equality, which SSE2 has.
  static unsigned separators(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i is_space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is_space, is_control)));
  }

  static unsigned token_bytes(const char* at) { return ~separators(at) & 0xFFFFU; }

  static const char* first_marked(const char* at, unsigned marks) {
    return at + __builtin_ctz(marks);
  }

  // Whether any of 128 bytes is at most 0x20, as every separator is: their bytewise minimum
  // tells at once, which lets a long token pass at a fraction of the cost of the exact test.
  static bool has_candidate(const char* at) {
    const auto* vectors = reinterpret_cast<const __m128i*>(at);
    __m128i least = _mm_loadu_si128(vectors);
    for (int i = 1; i < 8; ++i)
      least = _mm_min_epu8(least, _mm_loadu_si128(vectors + i));
    const __m128i is_candidate = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(' ')), least);
    return _mm_movemask_epi8(is_candidate) != 0;
  }
};

}  // namespace

const char* find_separator_sse2(const char* first, const char* last) {
  return find_separator_in<sse2_lanes>(first, last);
}

const char* find_token_byte_sse2(const char* first, const char* last) {
  return find_token_byte_in<sse2_lanes>(first, last);
}

}  // namespace extreme_rows

#endif
