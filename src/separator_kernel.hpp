// The vector separator search, written once over a lane type that each instruction set's file
// gives: its exact tests, its cheap test of a block, and what searches the bytes left.
#pragma once

#include <cstddef>

// x86-64 has SSE2 always, and AVX2 on most processors, which is tested when the program starts.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define EXTREME_ROWS_HAVE_X86_SEARCH 1
#endif

// Every 64-bit ARM processor has NEON; its marks assume little-endian lanes.
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define EXTREME_ROWS_HAVE_NEON_SEARCH 1
#endif

namespace extreme_rows {

// A lane type L has:
//   L::step, L::first_steps  bytes of one exact test, and how many run before the cheap test
//   L::block                 bytes of one cheap test, a multiple of L::step
//   L::token_step            bytes of one exact test for a token byte
//   l.separators(at), l.token_bytes(at)
//                            marks of the wanted bytes among those at `at`, zero when none
//   L::first_marked(at, m)   the first byte that marks m mark
//   l.has_candidate(at)      whether a separator may be among the block's bytes at `at`
//   l.find_separator_rest(first, last), l.find_token_byte_rest(first, last)
//                            the search of fewer bytes than one exact test
template <class Lanes>
const char* find_separator_in(const char* first, const char* last) {
  const Lanes lanes;
  // Everyday tokens are short: the first steps test exactly.
  for (int step = 0; step < Lanes::first_steps && last - first >= Lanes::step;
       ++step, first += Lanes::step) {
    const auto marks = lanes.separators(first);
    if (marks != 0)
      return Lanes::first_marked(first, marks);
  }
  // A long token: a block at a time passes on the cheaper test.
  for (; last - first >= Lanes::block; first += Lanes::block) {
    if (!lanes.has_candidate(first))
      continue;
    for (const char* at = first; at != first + Lanes::block; at += Lanes::step) {
      const auto marks = lanes.separators(at);
      if (marks != 0)
        return Lanes::first_marked(at, marks);
    }
  }
  for (; last - first >= Lanes::step; first += Lanes::step) {
    const auto marks = lanes.separators(first);
    if (marks != 0)
      return Lanes::first_marked(first, marks);
  }
  return lanes.find_separator_rest(first, last);
}

template <class Lanes>
const char* find_token_byte_in(const char* first, const char* last) {
  const Lanes lanes;
  for (; last - first >= Lanes::token_step; first += Lanes::token_step) {
    const auto marks = lanes.token_bytes(first);
    if (marks != 0)
      return Lanes::first_marked(first, marks);
  }
  return lanes.find_token_byte_rest(first, last);
}

// The searches of each instruction set, each in a file of its own.
const char* find_separator_plain(const char* first, const char* last);
const char* find_token_byte_plain(const char* first, const char* last);
const char* find_separator_sse2(const char* first, const char* last);
const char* find_token_byte_sse2(const char* first, const char* last);
const char* find_separator_avx2(const char* first, const char* last);
const char* find_token_byte_avx2(const char* first, const char* last);
const char* find_separator_neon(const char* first, const char* last);
const char* find_token_byte_neon(const char* first, const char* last);

// The shape of a search of 16-byte vectors: 16 exact steps cover the everyday token, and a long
// one passes 128 bytes a cheap test; what is left of a block, the plain loops search.
struct lanes_of_16 {
  static constexpr std::ptrdiff_t step = 16;
  static constexpr int first_steps = 16;
  static constexpr std::ptrdiff_t block = 128;
  static constexpr std::ptrdiff_t token_step = 16;

  static const char* find_separator_rest(const char* first, const char* last) {
    return find_separator_plain(first, last);
  }
  static const char* find_token_byte_rest(const char* first, const char* last) {
    return find_token_byte_plain(first, last);
  }
};

}  // namespace extreme_rows
