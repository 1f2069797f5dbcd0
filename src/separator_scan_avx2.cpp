// The separator search with AVX2: 64 bytes a test. This file alone is compiled for AVX2, and
// its searches run only where the processor has it; nothing else is defined here, so that no
// code of another file can be taken from it.
#include "separator_kernel.hpp"

#ifdef EXTREME_ROWS_HAVE_X86_SEARCH

#include <cstdint>

#include <immintrin.h>

namespace extreme_rows {
namespace {

// With a table lookup 32 bytes take two instructions: the shuffle maps every byte below 0x80 to
// the one separator that shares its low four bits (or to 0x80, which no such byte equals, where
// there is none) and every byte from 0x80 up to 0; a byte is a separator exactly when it equals
// what it maps to.
alignas(32) constexpr signed char separator_of_low_bits[32] = {
    0x20, -128, -128, -128, -128, -128, -128, -128, -128, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, -128, -128,
    0x20, -128, -128, -128, -128, -128, -128, -128, -128, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, -128, -128};

class avx2_lanes {
 public:
  static constexpr std::ptrdiff_t step = 64;
  static constexpr int first_steps = 4;
  static constexpr std::ptrdiff_t block = 256;
  static constexpr std::ptrdiff_t token_step = 32;

  std::uint64_t separators(const char* at) const {
    return separators_of_32(at) | std::uint64_t{separators_of_32(at + 32)} << 32;
  }

  unsigned token_bytes(const char* at) const { return ~separators_of_32(at); }

  static const char* first_marked(const char* at, std::uint64_t marks) {
    return at + __builtin_ctzll(marks);
  }

  // Whether any of 256 bytes is at most 0x20, as every separator is: their bytewise minimum
  // tells at once, which lets a long token pass at a fraction of the cost of the exact test.
  // Eight loads a step keep the loop's own instructions few beside them.
  static bool has_candidate(const char* at) {
    const auto* vectors = reinterpret_cast<const __m256i*>(at);
    __m256i least[4];
    for (std::ptrdiff_t i = 0; i < 4; ++i)
      least[i] = _mm256_min_epu8(_mm256_loadu_si256(vectors + 2 * i),
                                 _mm256_loadu_si256(vectors + 2 * i + 1));
    const __m256i all =
        _mm256_min_epu8(_mm256_min_epu8(least[0], least[1]), _mm256_min_epu8(least[2], least[3]));
    const __m256i is_candidate =
        _mm256_cmpeq_epi8(_mm256_min_epu8(all, _mm256_set1_epi8(' ')), all);
    return _mm256_movemask_epi8(is_candidate) != 0;
  }

  // Fewer than 64 bytes: 32 at a time, then 16.
  const char* find_separator_rest(const char* first, const char* last) const {
    for (; last - first >= 32; first += 32) {
      const unsigned marks = separators_of_32(first);
      if (marks != 0)
        return first_marked(first, marks);
    }
    return find_separator_sse2(first, last);
  }
  static const char* find_token_byte_rest(const char* first, const char* last) {
    return find_token_byte_sse2(first, last);
  }

 private:
  unsigned separators_of_32(const char* at) const {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i is_separator = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table_, bytes), bytes);
    return static_cast<unsigned>(_mm256_movemask_epi8(is_separator));
  }

  __m256i table_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(separator_of_low_bits));
};

}  // namespace

const char* find_separator_avx2(const char* first, const char* last) {
  return find_separator_in<avx2_lanes>(first, last);
}

const char* find_token_byte_avx2(const char* first, const char* last) {
  return find_token_byte_in<avx2_lanes>(first, last);
}

}  // namespace extreme_rows

#endif
