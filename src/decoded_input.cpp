// Reading the text of the input: the byte-order mark, and a buffer of raw bytes for the text
// that is converted.
#include "decoded_input.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <string_view>

namespace extreme_rows {
namespace {

constexpr std::size_t longest_mark = 4;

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

}  // namespace

decoded_input::decoded_input(byte_input& raw, std::size_t read_size)
    // A refill keeps less than two units of the longest width, and must have room beside them.
    : raw_(raw), read_size_(std::max(read_size, 2 * longest_mark)) {}

failure decoded_input::start() {
  if (const failure failed = detect_encoding(); failed != failure::none)
    return failed;
  if (!is_converted(encoding_))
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
    if (got.failed != failure::none) {
      failed_ = got.failed;
      return failed_;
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

bool decoded_input::is_seekable() const { return !is_converted(encoding_) && raw_.is_seekable(); }

read_result decoded_input::read(std::span<char> into) {
  if (failed_ != failure::none)
    return {0, failed_};
  if (is_converted(encoding_))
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
    return {kept};
  std::span<char> rest = into.subspan(kept);
  // The block with the first bytes of a regular file ends where a page of it does, so that
  // every later read starts on a page, in step with a buffer that starts on one.
  if (kept != 0)
    rest = rest.first(std::min(rest.size(), page_size - end_ % page_size));
  const read_result got = raw_.read(rest);
  failed_ = got.failed;
  if (failed_ != failure::none)
    return got;
  return {kept + got.count};
}

read_result decoded_input::read_at(std::uint64_t offset, std::span<char> into) {
  if (!is_seekable())
    return {0, failure::read_failed};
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
    const std::span<const unsigned char> raw(
        reinterpret_cast<const unsigned char*>(buffer_) + begin_, end_ - begin_);
    conversion got = convert_to_utf8(encoding_, raw, is_at_end_, into.subspan(out));
    if (got.written == 0) {
      // The next character may not fit in the room left: it goes to pending_ first.
      got = convert_to_utf8(encoding_, raw, is_at_end_, {pending_, sizeof pending_});
      pending_begin_ = 0;
      pending_end_ = got.written;
    } else {
      out += got.written;
    }
    begin_ += got.used;
    if (got.written != 0)
      continue;
    // At the end every byte left is converted, an incomplete unit as U+FFFD.
    assert(!is_at_end_ || begin_ == end_);
    if (out != 0 || is_at_end_)
      break;
    failed_ = refill();
    if (failed_ != failure::none)
      return {0, failed_};
  }
  return {out};
}

// Keeps the bytes not yet converted, a part of a unit or a surrogate without its partner, and
// reads more after them.
failure decoded_input::refill() {
  assert(!is_at_end_);
  const std::size_t kept = end_ - begin_;
  assert(kept < 2 * unit_width(encoding_));
  std::memmove(buffer_, buffer_ + begin_, kept);
  begin_ = 0;
  end_ = kept;
  const read_result got = raw_.read({buffer_ + end_, read_size_ - end_});
  if (got.failed != failure::none)
    return got.failed;
  is_at_end_ = got.count == 0;
  end_ += got.count;
  return failure::none;
}

}  // namespace extreme_rows
