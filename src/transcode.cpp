// Converting UTF-16 and UTF-32 to UTF-8: pure functions of bytes, which the streaming
// decoder calls.
#include "transcode.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#define EXTREME_ROWS_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace extreme_rows {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_utf16(text_encoding encoding) {
  return encoding == text_encoding::utf16le || encoding == text_encoding::utf16be;
}

bool is_little_endian(text_encoding encoding) {
  return encoding == text_encoding::utf16le || encoding == text_encoding::utf32le;
}

// The value of the code unit at `bytes`, in the width and byte order of `encoding`.
char32_t unit_at(text_encoding encoding, const unsigned char* bytes) {
  const std::size_t unit = unit_width(encoding);
  char32_t value = 0;
  for (std::size_t i = 0; i < unit; ++i)
    value = value << 8 | bytes[is_little_endian(encoding) ? unit - 1 - i : i];
  return value;
}

bool is_high_surrogate(char32_t value) { return value >= 0xD800 && value <= 0xDBFF; }
bool is_low_surrogate(char32_t value) { return value >= 0xDC00 && value <= 0xDFFF; }

// Numbers are ASCII: a run of ASCII code units is copied 16 at a time, the hot loop of a
// converted file. In each copy `low` is the place of a unit's low byte; every other byte of an
// ASCII unit is 0.

// A loop of fixed length: what every processor runs.
template <std::size_t unit, std::size_t low>
bool copy_16_ascii_plain(const unsigned char* raw, char* out) {
  unsigned not_ascii = 0;
  for (std::size_t i = 0; i < 16 * unit; ++i)
    not_ascii |= i % unit == low ? raw[i] & 0x80U : raw[i];
  if (not_ascii != 0)
    return false;
  for (std::size_t i = 0; i < 16; ++i)
    out[i] = static_cast<char>(raw[i * unit + low]);
  return true;
}

#ifdef EXTREME_ROWS_HAVE_SSE2
// With SSE2, which every x86-64 processor has: loaded as little-endian lanes of the unit's
// width, an ASCII unit has no bit set but the low 7 of its low byte, and its value is the lane
// shifted right by that byte's place; packing with saturation then keeps it whole.
template <std::size_t unit, std::size_t low>
bool copy_16_ascii_sse2(const unsigned char* raw, char* out) {
  constexpr std::uint32_t all = unit == 2 ? 0xFFFFU : 0xFFFFFFFFU;
  constexpr std::uint32_t mask = all & ~(std::uint32_t{0x7F} << (8 * low));
  constexpr int shift = 8 * static_cast<int>(low);
  const auto* from = reinterpret_cast<const __m128i*>(raw);
  __m128i lanes[unit];  // 16 units of `unit` bytes fill `unit` vectors of 16 bytes
  __m128i any = _mm_setzero_si128();
  for (std::size_t i = 0; i < std::size(lanes); ++i) {
    lanes[i] = _mm_loadu_si128(from + i);
    any = _mm_or_si128(any, lanes[i]);
  }
  __m128i bytes;
  if constexpr (unit == 2) {
    const __m128i high = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(mask)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
      return false;
    bytes = _mm_packus_epi16(_mm_srli_epi16(lanes[0], shift), _mm_srli_epi16(lanes[1], shift));
  } else {
    const __m128i high = _mm_and_si128(any, _mm_set1_epi32(static_cast<int>(mask)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF)
      return false;
    for (__m128i& lane : lanes)
      lane = _mm_srli_epi32(lane, shift);
    bytes =
        _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  return true;
}
#endif

// Copies whole blocks of 16 ASCII units of `unit` bytes, with the vector copy or the plain
// one, up to `units` of them; returns how many were copied.
template <bool is_vector, std::size_t unit, std::size_t low>
std::size_t copy_blocks(const unsigned char* raw, std::size_t units, char* out) {
  std::size_t done = 0;
  // A block a turn is bound by the loop's own jumps, and its speed swung with where the code
  // landed from one build to the next; four a turn, it does not.
#pragma GCC unroll 4
  for (; units - done >= 16; done += 16) {
#ifdef EXTREME_ROWS_HAVE_SSE2
    const bool is_copied = is_vector
                               ? copy_16_ascii_sse2<unit, low>(raw + done * unit, out + done)
                               : copy_16_ascii_plain<unit, low>(raw + done * unit, out + done);
#else
    const bool is_copied = copy_16_ascii_plain<unit, low>(raw + done * unit, out + done);
#endif
    if (!is_copied)
      break;
  }
  return done;
}

// The same in the width and byte order of `encoding`.
template <bool is_vector>
std::size_t copy_ascii(text_encoding encoding, const unsigned char* raw, std::size_t units,
                       char* out) {
  assert(is_converted(encoding));
  const bool is_little = is_little_endian(encoding);
  if (is_utf16(encoding))
    return is_little ? copy_blocks<is_vector, 2, 0>(raw, units, out)
                     : copy_blocks<is_vector, 2, 1>(raw, units, out);
  return is_little ? copy_blocks<is_vector, 4, 0>(raw, units, out)
                   : copy_blocks<is_vector, 4, 3>(raw, units, out);
}

// From the narrowest to the widest. SSE2 is in every x86-64 processor, so no copy here needs
// a test of the processor, unlike the separator scan's AVX2.
constexpr ascii_copy all_copies[] = {
    {"plain", copy_ascii<false>},
#ifdef EXTREME_ROWS_HAVE_SSE2
    {"sse2", copy_ascii<true>},
#endif
};

// The UTF-8 form of a code point that is not a surrogate and at most U+10FFFF.
std::size_t encode_utf8(char32_t code_point, char* out) {
  const auto byte = [](char32_t bits) {
    return static_cast<char>(static_cast<unsigned char>(bits));
  };
  if (code_point < 0x80) {
    out[0] = byte(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = byte(0xC0 | code_point >> 6);
    out[1] = byte(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = byte(0xE0 | code_point >> 12);
    out[1] = byte(0x80 | (code_point >> 6 & 0x3F));
    out[2] = byte(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | code_point >> 18);
  out[1] = byte(0x80 | (code_point >> 12 & 0x3F));
  out[2] = byte(0x80 | (code_point >> 6 & 0x3F));
  out[3] = byte(0x80 | (code_point & 0x3F));
  return 4;
}

// One character decoded from the code units at the start of `bytes`: its code point, U+FFFD
// for what is not text (a lone surrogate, a value past U+10FFFF or in the surrogates' range,
// the bytes of an incomplete unit at the end), and the bytes that it used; none used when it
// needs bytes that have not been read yet (always so for no bytes at all), unless `is_at_end`
// says that none will come.
struct decoded_character {
  char32_t code_point = 0;
  std::size_t used = 0;
};

decoded_character decode_character(text_encoding encoding, std::span<const unsigned char> bytes,
                                   bool is_at_end) {
  const std::size_t unit = unit_width(encoding);
  if (bytes.size() < unit) {
    // The bytes of an incomplete unit are not text once no more can come.
    if (bytes.empty() || !is_at_end)
      return {};
    return {replacement_character, bytes.size()};
  }
  const char32_t value = unit_at(encoding, bytes.data());
  if (is_utf16(encoding) && is_high_surrogate(value)) {
    // A high surrogate is one character with the low one after it, and none alone.
    if (bytes.size() < 2 * unit)
      return is_at_end ? decoded_character{replacement_character, unit} : decoded_character{};
    const char32_t next = unit_at(encoding, bytes.data() + unit);
    if (!is_low_surrogate(next))
      return {replacement_character, unit};
    return {0x10000 + ((value - 0xD800) << 10) + (next - 0xDC00), 2 * unit};
  }
  if (is_high_surrogate(value) || is_low_surrogate(value) || value > 0x10FFFF)
    return {replacement_character, unit};
  return {value, unit};
}

}  // namespace

bool is_converted(text_encoding encoding) {
  return encoding != text_encoding::bytes && encoding != text_encoding::utf8;
}

std::size_t unit_width(text_encoding encoding) {
  assert(is_converted(encoding));
  return is_utf16(encoding) ? 2 : 4;
}

std::span<const ascii_copy> available_ascii_copies() { return all_copies; }

conversion convert_to_utf8(text_encoding encoding, std::span<const unsigned char> raw,
                           bool is_at_end, std::span<char> out, const ascii_copy& copy) {
  const std::size_t unit = unit_width(encoding);
  conversion done;
  // Between two tries of the fast copy, up to 16 characters go one at a time, so that text in
  // other scripts is not tested twice over.
  std::size_t one_at_a_time = 0;
  while (done.written < out.size()) {
    if (one_at_a_time == 0) {
      const std::size_t units =
          std::min((raw.size() - done.used) / unit, out.size() - done.written);
      const std::size_t copied =
          copy.copy(encoding, raw.data() + done.used, units, out.data() + done.written);
      done.used += copied * unit;
      done.written += copied;
      one_at_a_time = 16;
      continue;
    }
    const decoded_character next = decode_character(encoding, raw.subspan(done.used), is_at_end);
    if (next.used == 0)
      break;
    char utf8[4];
    const std::size_t length = encode_utf8(next.code_point, utf8);
    if (length > out.size() - done.written)
      break;
    std::memcpy(out.data() + done.written, utf8, length);
    done.used += next.used;
    done.written += length;
    --one_at_a_time;
  }
  return done;
}

}  // namespace extreme_rows
