// Reading the input in blocks, holding the extremes' bytes, and reading again what is not held.
#include "read_source.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace extreme_rows {
namespace {

// Runs read again start in their buffer where their file offset does within this many bytes.
constexpr std::size_t again_step = 64;

// The slot of three that neither of two distinct slots is.
int free_slot(int first, int second) {
  assert(first != second && first >= 0 && first < 3 && second >= 0 && second < 3);
  return 3 - first - second;
}

}  // namespace

read_source::read_source(byte_input& input, const scan_settings& settings)
    : input_(input),
      read_size_(settings.read_size),
      is_seekable_(input.is_seekable()),
      keep_limit_(is_seekable_ ? settings.keep_limit : std::numeric_limits<std::uint64_t>::max()),
      slots_{held_bytes(settings.chunk_size), held_bytes(settings.chunk_size),
             held_bytes(settings.chunk_size)} {
  assert(read_size_ > 0);
}

failure read_source::next_block(std::uint64_t open_token, std::span<const char>& block) {
  // The buffer is read into again: what is still wanted of it goes first. From a seekable
  // input that is only the first token, which is always kept, and only as far as it is kept.
  if (!is_seekable_ || !has_extremes_) {
    if (const failure failed = hold_open_token(open_token); failed != failure::none)
      return failed;
  }
  block_offset_ += block_.size();
  block_ = {};
  if (!buffer_)
    buffer_ = make_byte_buffer(read_size_);
  if (!buffer_)
    return failure::out_of_memory;
  const read_result got = input_.read({buffer_.get(), read_size_});
  if (got.failed != failure::none)
    return got.failed;
  assert(got.count <= read_size_);
  block_ = {buffer_.get(), got.count};
  block = block_;
  return failure::none;
}

// From an input that cannot seek, the token that goes on is held as it streams: what the block
// has of it joins what earlier blocks had. The bytes of a token that ended are given back.
failure read_source::hold_open_token(std::uint64_t open_token) {
  held_bytes& progress = slots_[progress_slot_];
  if (open_token != held_token_) {
    progress.truncate(0);
    held_token_ = open_token;
  }
  if (open_token == no_open_token)
    return failure::none;
  assert(open_token < block_offset_ + block_.size());
  const std::uint64_t first = std::max(open_token, block_offset_);
  const std::uint64_t block_end = block_offset_ + block_.size();
  const std::uint64_t last = open_token + std::min(keep_limit_, block_end - open_token);
  assert(progress.size() == std::min(first, last) - open_token);
  if (first >= last)
    return failure::none;
  return progress.append(block_.subspan(static_cast<std::size_t>(first - block_offset_),
                                        static_cast<std::size_t>(last - first)));
}

// Held bytes first; past them, only a regular file has bytes left, read again a run at a time.
failure read_source::extreme_run(extreme_role role, std::uint64_t at, std::size_t count,
                                 std::span<const char>& run) {
  assert(count > 0);
  const extreme& kept = of(role);
  const held_bytes& held = slots_[kept.slot];
  if (at < held.size()) {
    run = held.run_at(at);
    run = run.first(std::min(run.size(), count));
    return failure::none;
  }
  assert(is_seekable_);
  run = {};
  if (const failure failed = make_again_buffer(); failed != failure::none)
    return failed;
  const std::span<char> theirs(again_place(kept.offset + at), std::min(count, read_size_));
  if (const failure failed = read_exactly_at(kept.offset + at, theirs); failed != failure::none)
    return failed;
  run = theirs;
  return failure::none;
}

// From an input that cannot seek the token's bytes before this block are held already, in the
// progress slot, which the extreme takes. From a seekable input they go to the replaced
// extreme's own slot, where the bytes that the token shares with it are in place already, or to
// the free slot while the other extreme shares that one.
failure read_source::keep(extreme_role role, std::uint64_t offset, std::uint64_t length,
                          std::uint64_t shared) {
  extreme& kept = of(role);
  const extreme& other =
      of(role == extreme_role::smallest ? extreme_role::largest : extreme_role::smallest);
  // A token that starts in this block has nothing held yet.
  if (held_token_ != offset)
    slots_[progress_slot_].truncate(0);
  held_token_ = no_open_token;
  has_extremes_ = true;
  const int replaced = kept.slot;
  if (!is_seekable_ || replaced == other.slot) {
    kept.slot = progress_slot_;
    progress_slot_ = replaced != other.slot ? replaced : free_slot(kept.slot, other.slot);
  }
  held_bytes& into = slots_[kept.slot];
  if (is_seekable_ && kept.slot == replaced)
    into.truncate(std::min(shared, into.size()));
  // Where both extremes were one token, what the new one shares with it is held already.
  if (is_seekable_ && replaced == other.slot && into.size() < shared) {
    if (const failure failed = copy_held(into, slots_[replaced], std::min(shared, keep_limit_));
        failed != failure::none)
      return failed;
  }
  if (const failure failed = fill(into, offset, length); failed != failure::none)
    return failed;
  // What the replaced extreme held is given back now, before the next token needs memory.
  if (!is_seekable_)
    slots_[progress_slot_].truncate(0);
  kept.offset = offset;
  assert(into.size() == std::min(length, keep_limit_));
  return failure::none;
}

void read_source::copy(extreme_role role, extreme_role from) { of(role) = of(from); }

failure read_source::finish() {
  return input_.is_unchanged() ? failure::none : failure::read_failed;
}

// Adds the token's bytes from into.size() up to the first keep_limit_: from the current block
// where they are in it, else read again, a run at a time. From an input that cannot seek, every
// byte before the current block is held already, and from a seekable one those of the first
// token.
failure read_source::fill(held_bytes& into, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t end = std::min(length, keep_limit_);
  // The token ends in the current block, or at the end of the input, where the block is empty.
  assert(offset + length <= block_offset_ + block_.size());
  const std::uint64_t here = std::max(offset, block_offset_) - offset;
  assert(is_seekable_ || into.size() == here);
  if (const failure failed = into.reserve(end); failed != failure::none)
    return failed;
  while (into.size() < end) {
    const std::uint64_t at = into.size();
    std::span<const char> run;
    if (at >= here) {
      run = block_.subspan(static_cast<std::size_t>(offset + at - block_offset_),
                           static_cast<std::size_t>(end - at));
    } else {
      if (const failure failed = make_again_buffer(); failed != failure::none)
        return failed;
      const std::span<char> again(
          again_place(offset + at),
          static_cast<std::size_t>(std::min<std::uint64_t>(std::min(here, end) - at, read_size_)));
      if (const failure failed = read_exactly_at(offset + at, again); failed != failure::none)
        return failed;
      run = again;
    }
    into.append_reserved(run);
  }
  return failure::none;
}

// Adds to `into` the bytes of `from` from into.size() up to `end`, which `from` holds.
failure read_source::copy_held(held_bytes& into, const held_bytes& from, std::uint64_t end) {
  assert(end <= from.size());
  while (into.size() < end) {
    const std::span<const char> run = from.run_at(into.size());
    if (const failure failed = into.append(run.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), end - into.size()))));
        failed != failure::none)
      return failed;
  }
  return failure::none;
}

failure read_source::read_exactly_at(std::uint64_t offset, std::span<char> into) {
  while (!into.empty()) {
    const read_result got = input_.read_at(offset, into);
    if (got.failed != failure::none)
      return got.failed;
    // Bytes that were read once are gone: the file has shrunk.
    if (got.count == 0)
      return failure::read_failed;
    offset += got.count;
    into = into.subspan(got.count);
  }
  return failure::none;
}

// Most files never need a read again, so its buffer is made on the first.
failure read_source::make_again_buffer() {
  if (!again_buffer_)
    again_buffer_ = make_byte_buffer(read_size_ + again_step);
  return again_buffer_ ? failure::none : failure::out_of_memory;
}

// Where a run read again from `offset` goes: in step with the file, as the scan's reads are.
// One run is read again at a time, a token's to keep it or an extreme's to compare with it.
char* read_source::again_place(std::uint64_t offset) const {
  assert(again_buffer_);
  const auto step = static_cast<std::size_t>(input_.file_offset(offset) % again_step);
  return again_buffer_.get() + step;
}

}  // namespace extreme_rows
