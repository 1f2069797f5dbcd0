// The separator search with NEON, which every 64-bit ARM processor has: 16 bytes a test.
#include "separator_kernel.hpp"

#ifdef EXTREME_ROWS_HAVE_NEON_SEARCH

#include <cstdint>

#include <arm_neon.h>

namespace extreme_rows {
namespace {

struct neon_lanes : lanes_of_16 {
  static std::uint64_t separators(const char* at) { return nibbles(separator_bytes(at)); }
  static std::uint64_t token_bytes(const char* at) {
    return nibbles(vmvnq_u8(separator_bytes(at)));
  }

  static const char* first_marked(const char* at, std::uint64_t marks) {
    return at + __builtin_ctzll(marks) / 4;
  }

  // Whether any of 128 bytes is at most 0x20, as every separator is: their least byte tells at
  // once, which lets a long token pass at a fraction of the cost of the exact test.
  static bool has_candidate(const char* at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(at);
    uint8x16_t least = vld1q_u8(bytes);
    for (std::ptrdiff_t i = 1; i < 8; ++i)
      least = vminq_u8(least, vld1q_u8(bytes + 16 * i));
    return vminvq_u8(least) <= ' ';
  }

 private:
  // A byte is a separator when it equals 0x20 or when it minus 9 is at most 4 as an unsigned
  // value: all ones in its lane then.
  static uint8x16_t separator_bytes(const char* at) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(at));
    const uint8x16_t is_space = vceqq_u8(bytes, vdupq_n_u8(' '));
    const uint8x16_t is_control = vcleq_u8(vsubq_u8(bytes, vdupq_n_u8('\t')), vdupq_n_u8(4));
    return vorrq_u8(is_space, is_control);
  }

  // NEON has no movemask: narrowing each 16-bit lane by a shift of 4 leaves four bits for each
  // of the 16 bytes, in order, all set for a marked one.
  static std::uint64_t nibbles(uint8x16_t marks) {
    const uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(marks), 4);
    return vget_lane_u64(vreinterpret_u64_u8(narrowed), 0);
  }
};

}  // namespace

const char* find_separator_neon(const char* first, const char* last) {
  return find_separator_in<neon_lanes>(first, last);
}

const char* find_token_byte_neon(const char* first, const char* last) {
  return find_token_byte_in<neon_lanes>(first, last);
}

}  // namespace extreme_rows

#endif
