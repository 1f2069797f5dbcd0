// Converting UTF-16 and UTF-32 to UTF-8: bytes in, UTF-8 out, with no input of its own.
#pragma once

#include <cstddef>
#include <span>

namespace extreme_rows {

// The encodings that a byte-order mark at offset 0 names, and the text without one.
enum class text_encoding { bytes, utf8, utf16le, utf16be, utf32le, utf32be };

// Whether text in `encoding` is converted to UTF-8: UTF-16 and UTF-32 are.
bool is_converted(text_encoding encoding);

// The width of a code unit of a converted encoding, in bytes.
std::size_t unit_width(text_encoding encoding);

// A way to copy runs of ASCII code units to UTF-8, 16 units at a time: it copies whole blocks
// of 16, up to `units` of them, and returns how many it copied, stopping at the first block
// that is not all ASCII.
struct ascii_copy {
  const char* name;
  std::size_t (*copy)(text_encoding encoding, const unsigned char* raw, std::size_t units,
                      char* out);
};

// Every copy that this build has, the plain loop first and the widest last, so that tests can
// check each against the plain one.
std::span<const ascii_copy> available_ascii_copies();

// How much a conversion used of its input and wrote to its output.
struct conversion {
  std::size_t used = 0;
  std::size_t written = 0;
};

// Converts whole characters of `raw` to UTF-8 in `out`, while the next one fits; stops early
// at a character whose bytes are not all in `raw`, unless `is_at_end`: then they are not text.
conversion convert_to_utf8(text_encoding encoding, std::span<const unsigned char> raw,
                           bool is_at_end, std::span<char> out,
                           const ascii_copy& copy = available_ascii_copies().back());

}  // namespace extreme_rows
