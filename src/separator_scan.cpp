// The separator scan: vector versions for x86-64 and 64-bit ARM, eight bytes at a time for
// everything else, and a plain loop that the others are tested against.
//
// This is the one hot loop of the program, so it is written by hand: a byte-at-a-time search,
// by the standard algorithms or by hand, costs more than reading the file (bench/README.md).
// The tests below are exact, so that a long run of NUL or other control bytes inside a token
// costs no more than a run of digits.
#include "separator_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define EXTREME_ROWS_HAVE_X86_SEARCH 1
#include <immintrin.h>
#endif

// Every 64-bit ARM processor has NEON; the bit masks below assume little-endian lanes.
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define EXTREME_ROWS_HAVE_NEON_SEARCH 1
#include <arm_neon.h>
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

#ifdef EXTREME_ROWS_HAVE_X86_SEARCH

// A byte is a separator when it equals 0x20 or when it minus 9 is at most 4 as an unsigned
// value; the minimum with 4 turns that unsigned test into an equality, which SSE2 has.
unsigned separator_bits_sse2(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i is_space = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is_space, is_control)));
}

// Whether any of 128 bytes is at most 0x20, as every separator is: their bytewise minimum
// tells at once, which lets a long token pass at a fraction of the cost of the exact test.
bool has_candidate_sse2(const char* at) {
  const auto* vectors = reinterpret_cast<const __m128i*>(at);
  __m128i least = _mm_loadu_si128(vectors);
  for (int i = 1; i < 8; ++i)
    least = _mm_min_epu8(least, _mm_loadu_si128(vectors + i));
  const __m128i is_candidate = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(' ')), least);
  return _mm_movemask_epi8(is_candidate) != 0;
}

const char* find_separator_sse2(const char* first, const char* last) {
  // Everyday tokens are short: the first steps test 16 bytes exactly.
  for (int step = 0; step < 16 && last - first >= 16; ++step, first += 16) {
    const unsigned bits = separator_bits_sse2(first);
    if (bits != 0)
      return first + __builtin_ctz(bits);
  }
  // A long token: 128 bytes at a time pass on the cheaper test.
  for (; last - first >= 128; first += 128) {
    if (!has_candidate_sse2(first))
      continue;
    for (const char* at = first; at != first + 128; at += 16) {
      const unsigned bits = separator_bits_sse2(at);
      if (bits != 0)
        return at + __builtin_ctz(bits);
    }
  }
  for (; last - first >= 16; first += 16) {
    const unsigned bits = separator_bits_sse2(first);
    if (bits != 0)
      return first + __builtin_ctz(bits);
  }
  return find_separator_plain(first, last);
}

const char* find_token_byte_sse2(const char* first, const char* last) {
  for (; last - first >= 16; first += 16) {
    const unsigned bits = ~separator_bits_sse2(first) & 0xFFFFU;
    if (bits != 0)
      return first + __builtin_ctz(bits);
  }
  return find_token_byte_plain(first, last);
}

// With a table lookup 32 bytes take two instructions: the shuffle maps every byte below 0x80 to
// the one separator that shares its low four bits (or to 0x80, which no such byte equals, where
// there is none) and every byte from 0x80 up to 0; a byte is a separator exactly when it equals
// what it maps to.
alignas(32) constexpr signed char separator_of_low_bits[32] = {
    0x20, -128, -128, -128, -128, -128, -128, -128, -128, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, -128, -128,
    0x20, -128, -128, -128, -128, -128, -128, -128, -128, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, -128, -128};

__attribute__((target("avx2"))) __m256i separator_table_avx2() {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(separator_of_low_bits));
}

__attribute__((target("avx2"))) unsigned separator_bits_avx2(__m256i table, const char* at) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i is_sep = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
  return static_cast<unsigned>(_mm256_movemask_epi8(is_sep));
}

// The separators among 64 bytes, one bit each.
__attribute__((target("avx2"))) std::uint64_t separator_bits64_avx2(__m256i table, const char* at) {
  return separator_bits_avx2(table, at) | std::uint64_t{separator_bits_avx2(table, at + 32)} << 32;
}

// Whether any of 256 bytes is at most 0x20, as every separator is: their bytewise minimum
// tells at once, which lets a long token pass at a fraction of the cost of the exact test.
// Eight loads a step keep the loop's own instructions few beside them.
__attribute__((target("avx2"))) bool has_candidate_avx2(const char* at) {
  const auto* vectors = reinterpret_cast<const __m256i*>(at);
  __m256i least[4];
  for (std::ptrdiff_t i = 0; i < 4; ++i)
    least[i] = _mm256_min_epu8(_mm256_loadu_si256(vectors + 2 * i),
                               _mm256_loadu_si256(vectors + 2 * i + 1));
  const __m256i all =
      _mm256_min_epu8(_mm256_min_epu8(least[0], least[1]), _mm256_min_epu8(least[2], least[3]));
  const __m256i is_candidate = _mm256_cmpeq_epi8(_mm256_min_epu8(all, _mm256_set1_epi8(' ')), all);
  return _mm256_movemask_epi8(is_candidate) != 0;
}

__attribute__((target("avx2"))) const char* find_separator_avx2(const char* first,
                                                                const char* last) {
  const __m256i table = separator_table_avx2();
  // Everyday tokens are short: the first steps test 64 bytes exactly.
  for (int step = 0; step < 4 && last - first >= 64; ++step, first += 64) {
    const std::uint64_t bits = separator_bits64_avx2(table, first);
    if (bits != 0)
      return first + __builtin_ctzll(bits);
  }
  // A long token: 256 bytes at a time pass on the cheaper test.
  for (; last - first >= 256; first += 256) {
    if (!has_candidate_avx2(first))
      continue;
    for (const char* at = first; at != first + 256; at += 64) {
      const std::uint64_t bits = separator_bits64_avx2(table, at);
      if (bits != 0)
        return at + __builtin_ctzll(bits);
    }
  }
  for (; last - first >= 32; first += 32) {
    const unsigned bits = separator_bits_avx2(table, first);
    if (bits != 0)
      return first + __builtin_ctz(bits);
  }
  return find_separator_sse2(first, last);
}

__attribute__((target("avx2"))) const char* find_token_byte_avx2(const char* first,
                                                                 const char* last) {
  const __m256i table = separator_table_avx2();
  for (; last - first >= 32; first += 32) {
    const unsigned bits = ~separator_bits_avx2(table, first);
    if (bits != 0)
      return first + __builtin_ctz(bits);
  }
  return find_token_byte_sse2(first, last);
}

#endif

#ifdef EXTREME_ROWS_HAVE_NEON_SEARCH

// A byte is a separator when it equals 0x20 or when it minus 9 is at most 4 as an unsigned
// value. NEON has no movemask: narrowing each 16-bit lane by a shift of 4 leaves four bits for
// each of the 16 bytes, in order, all set for a separator.
std::uint64_t separator_nibbles_neon(const char* at, bool want_separator) {
  const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(at));
  const uint8x16_t is_space = vceqq_u8(bytes, vdupq_n_u8(' '));
  const uint8x16_t is_control = vcleq_u8(vsubq_u8(bytes, vdupq_n_u8('\t')), vdupq_n_u8(4));
  uint8x16_t marks = vorrq_u8(is_space, is_control);
  if (!want_separator)
    marks = vmvnq_u8(marks);
  const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(marks), 4);
  return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
}

const char* first_marked_neon(const char* at, std::uint64_t nibbles) {
  return at + __builtin_ctzll(nibbles) / 4;
}

// Whether any of 128 bytes is at most 0x20, as every separator is: their least byte tells at
// once, which lets a long token pass at a fraction of the cost of the exact test.
bool has_candidate_neon(const char* at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
  uint8x16_t least = vld1q_u8(bytes);
  for (std::ptrdiff_t i = 1; i < 8; ++i)
    least = vminq_u8(least, vld1q_u8(bytes + 16 * i));
  return vminvq_u8(least) <= ' ';
}

const char* find_separator_neon(const char* first, const char* last) {
  // Everyday tokens are short: the first steps test 16 bytes exactly.
  for (int step = 0; step < 16 && last - first >= 16; ++step, first += 16) {
    const std::uint64_t nibbles = separator_nibbles_neon(first, true);
    if (nibbles != 0)
      return first_marked_neon(first, nibbles);
  }
  // A long token: 128 bytes at a time pass on the cheaper test.
  for (; last - first >= 128; first += 128) {
    if (!has_candidate_neon(first))
      continue;
    for (const char* at = first; at != first + 128; at += 16) {
      const std::uint64_t nibbles = separator_nibbles_neon(at, true);
      if (nibbles != 0)
        return first_marked_neon(at, nibbles);
    }
  }
  for (; last - first >= 16; first += 16) {
    const std::uint64_t nibbles = separator_nibbles_neon(first, true);
    if (nibbles != 0)
      return first_marked_neon(first, nibbles);
  }
  return find_separator_plain(first, last);
}

const char* find_token_byte_neon(const char* first, const char* last) {
  for (; last - first >= 16; first += 16) {
    const std::uint64_t nibbles = separator_nibbles_neon(first, false);
    if (nibbles != 0)
      return first_marked_neon(first, nibbles);
  }
  return find_token_byte_plain(first, last);
}

#endif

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
