// Reading the text of the input: the byte-order mark, and UTF-16 and UTF-32 converted to UTF-8.
#include "decoded_input.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#define EXTREME_ROWS_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace extreme_rows {
namespace {

constexpr std::size_t longest_mark = 4;

constexpr char32_t replacement_character = 0xFFFD;

struct mark {
  std::string_view bytes;
  text_encoding encoding;
};

// FF FE 00 00 comes before FF FE, which begins it: a file that starts so is UTF-32, as the
// platform's own text readers decide.
constexpr mark marks[] = {
    {"\xEF\xBB\xBF", text_encoding::utf8},
    {std::string_view("\x00\x00\xFE\xFF", 4), text_encoding::utf32be},
    {std::string_view("\xFF\xFE\x00\x00", 4), text_encoding::utf32le},
    {"\xFE\xFF", text_encoding::utf16be},
    {"\xFF\xFE", text_encoding::utf16le},
};

bool is_utf16(text_encoding encoding) {
  return encoding == text_encoding::utf16le || encoding == text_encoding::utf16be;
}

bool is_little_endian(text_encoding encoding) {
  return encoding == text_encoding::utf16le || encoding == text_encoding::utf32le;
}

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

// Numbers are ASCII: a run of ASCII code units is copied 16 at a time. This is the hot loop of
// a converted file, so it is written by hand: a unit at a time it was measured at five times
// the cost of reading the file. `low` is the place of a unit's low byte; every other byte of
// an ASCII unit is 0.
#ifdef EXTREME_ROWS_HAVE_SSE2
// With SSE2, which every x86-64 processor has: loaded as little-endian lanes of the unit's
// width, an ASCII unit has no bit set but the low 7 of its low byte, and its value is the lane
// shifted right by that byte's place; packing with saturation then keeps it whole.
template <std::size_t unit, std::size_t low>
bool copy_16_ascii(const unsigned char* raw, char* out) {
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
#else
// A loop of fixed length elsewhere.
template <std::size_t unit, std::size_t low>
bool copy_16_ascii(const unsigned char* raw, char* out) {
  unsigned not_ascii = 0;
  for (std::size_t i = 0; i < 16 * unit; ++i)
    not_ascii |= i % unit == low ? raw[i] & 0x80U : raw[i];
  if (not_ascii != 0)
    return false;
  for (std::size_t i = 0; i < 16; ++i)
    out[i] = static_cast<char>(raw[i * unit + low]);
  return true;
}
#endif

// Copies whole blocks of 16 ASCII units, up to `units` of them; returns how many were copied.
std::size_t copy_ascii(text_encoding encoding, const unsigned char* raw, std::size_t units,
                       char* out) {
  const auto copy = [&](std::size_t unit, auto copy_16) {
    std::size_t done = 0;
    while (units - done >= 16 && copy_16(raw + done * unit, out + done))
      done += 16;
    return done;
  };
  assert(encoding != text_encoding::bytes && encoding != text_encoding::utf8);
  const bool is_little = is_little_endian(encoding);
  if (is_utf16(encoding))
    return is_little ? copy(2, copy_16_ascii<2, 0>) : copy(2, copy_16_ascii<2, 1>);
  return is_little ? copy(4, copy_16_ascii<4, 0>) : copy(4, copy_16_ascii<4, 3>);
}

// The width of a code unit of a converted encoding, in bytes.
std::size_t unit_width(text_encoding encoding) { return is_utf16(encoding) ? 2 : 4; }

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

}  // namespace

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

decoded_input::decoded_input(input_source& raw, std::size_t read_size)
    // A refill keeps less than two units of the longest width, and must have room beside them.
    : raw_(raw), read_size_(std::max(read_size, 2 * longest_mark)) {}

failure decoded_input::start() {
  if (const failure failed = detect_encoding(); failed != failure::none)
    return failed;
  if (!is_converted())
    return failure::none;
  block_ = make_byte_buffer(read_size_);
  if (!block_)
    return failure::out_of_memory;
  std::memcpy(block_.get(), start_, end_);
  buffer_ = block_.get();
  return failure::none;
}

// Reads until the bytes so far can no longer grow into a longer mark, so that a mark split
// across reads, or FF FE at the start of UTF-32, is told right.
failure decoded_input::detect_encoding() {
  const auto could_grow = [this] {
    const std::string_view start(start_, end_);
    return std::any_of(std::begin(marks), std::end(marks), [start](const mark& m) {
      return m.bytes.size() > start.size() && m.bytes.starts_with(start);
    });
  };
  static_assert(sizeof start_ == longest_mark);
  // No more than the longest mark is read here, so that a file without one is not copied to
  // be handed out.
  while (!is_at_end_ && could_grow()) {
    const read_result got = raw_.read({start_ + end_, longest_mark - end_});
    if (got.is_failed) {
      is_failed_ = true;
      return failure::read_failed;
    }
    is_at_end_ = got.count == 0;
    end_ += got.count;
  }
  const std::string_view start(start_, end_);
  for (const mark& m : marks) {
    if (start.starts_with(m.bytes)) {
      encoding_ = m.encoding;
      mark_size_ = m.bytes.size();
      begin_ = mark_size_;
      break;
    }
  }
  return failure::none;
}

bool decoded_input::is_converted() const {
  return encoding_ != text_encoding::bytes && encoding_ != text_encoding::utf8;
}

bool decoded_input::is_seekable() const { return !is_converted() && raw_.is_seekable(); }

read_result decoded_input::read(std::span<char> into) {
  if (is_failed_)
    return {0, true};
  if (is_converted())
    return convert(into);
  return pass_through(into);
}

// The first bytes, read to find the mark, then the raw input itself, unless its end was seen
// then: a FIFO could hand a later writer's bytes to a read after its end.
read_result decoded_input::pass_through(std::span<char> into) {
  const std::size_t kept = std::min(into.size(), end_ - begin_);
  std::memcpy(into.data(), buffer_ + begin_, kept);
  begin_ += kept;
  // A pipe may hold nothing more yet: what is here goes out alone, so that the scan is never
  // held up waiting while bytes are ready.
  if (begin_ != end_ || is_at_end_ || kept == into.size() || (kept != 0 && !raw_.is_seekable()))
    return {kept, false};
  std::span<char> rest = into.subspan(kept);
  // The block with the first bytes of a regular file ends where a page of it does, so that
  // every later read starts on a page, in step with a buffer that starts on one.
  if (kept != 0)
    rest = rest.first(std::min(rest.size(), page_size - end_ % page_size));
  const read_result got = raw_.read(rest);
  is_failed_ = got.is_failed;
  if (got.is_failed)
    return got;
  return {kept + got.count, false};
}

read_result decoded_input::read_at(std::uint64_t offset, std::span<char> into) {
  if (!is_seekable())
    return {0, true};
  return raw_.read_at(offset + mark_size_, into);
}

// Converts what the buffer holds; reads more only when it has nothing to hand out, so that the
// scan is never held up waiting for input while bytes are ready.
read_result decoded_input::convert(std::span<char> into) {
  std::size_t out = 0;
  while (out < into.size()) {
    if (pending_begin_ < pending_end_) {
      into[out++] = pending_[pending_begin_++];
      continue;
    }
    out += convert_units(into.data() + out, into.size() - out);
    // At the end every byte left is converted, an incomplete unit as U+FFFD.
    assert(out != 0 || !is_at_end_ || begin_ == end_);
    if (out != 0 || is_at_end_)
      break;
    if (!refill()) {
      is_failed_ = true;
      return {0, true};
    }
  }
  return {out, false};
}

// Keeps the bytes not yet converted, a part of a unit or a surrogate without its partner, and
// reads more after them.
bool decoded_input::refill() {
  assert(!is_at_end_);
  const std::size_t kept = end_ - begin_;
  assert(kept < 2 * unit_width(encoding_));
  std::memmove(buffer_, buffer_ + begin_, kept);
  begin_ = 0;
  end_ = kept;
  const read_result got = raw_.read({buffer_ + end_, read_size_ - end_});
  if (got.is_failed)
    return false;
  is_at_end_ = got.count == 0;
  end_ += got.count;
  return true;
}

// Writes the UTF-8 form of a character into `into`, as much of it as `room` takes, and keeps
// the rest in pending_ for the next read.
std::size_t decoded_input::put_character(char32_t code_point, char* into, std::size_t room) {
  assert(room > 0);
  assert(pending_begin_ == pending_end_);
  char utf8[4];
  const std::size_t length = encode_utf8(code_point, utf8);
  const std::size_t fits = std::min(length, room);
  std::memcpy(into, utf8, fits);
  std::memcpy(pending_, utf8 + fits, length - fits);
  pending_begin_ = 0;
  pending_end_ = length - fits;
  return fits;
}

// Converts whole characters from the buffer into `into`, as many as `room` takes; a character
// whose UTF-8 form does not fit is kept in pending_. Stops early where a character needs bytes
// that have not been read yet, unless the input has ended: then they are not text.
std::size_t decoded_input::convert_units(char* into, std::size_t room) {
  const std::size_t unit = unit_width(encoding_);
  const auto* raw = reinterpret_cast<const unsigned char*>(buffer_);
  std::size_t out = 0;
  // Between two tries of the fast copy, up to 16 characters go one at a time, so that text in
  // other scripts is not tested twice over.
  std::size_t one_at_a_time = 0;
  while (out < room) {
    if (one_at_a_time == 0) {
      const std::size_t units = std::min((end_ - begin_) / unit, room - out);
      const std::size_t copied = copy_ascii(encoding_, raw + begin_, units, into + out);
      begin_ += copied * unit;
      out += copied;
      one_at_a_time = 16;
      continue;
    }
    const decoded_character next =
        decode_character(encoding_, {raw + begin_, end_ - begin_}, is_at_end_);
    if (next.used == 0)
      break;
    out += put_character(next.code_point, into + out, room - out);
    begin_ += next.used;
    --one_at_a_time;
  }
  return out;
}

}  // namespace extreme_rows
