// Holding the extremes' bytes: keeping a new extreme's, and reading again what is not held.
#include "held_extremes.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace extreme_rows {
namespace {

// Runs read again start in their buffer where their file offset does within this many bytes.
constexpr std::size_t pread_step = 64;

// The slot of three that neither of two distinct slots is.
int free_slot(int first, int second) {
  assert(first != second && first >= 0 && first < 3 && second >= 0 && second < 3);
  return 3 - first - second;
}

}  // namespace

held_extremes::held_extremes(input_source& source, const scan_settings& settings)
    : source_(source),
      pread_run_(settings.read_size),
      is_seekable_(source.is_seekable()),
      keep_limit_(is_seekable_ ? settings.keep_limit : std::numeric_limits<std::uint64_t>::max()),
      slots_{held_bytes(settings.chunk_size), held_bytes(settings.chunk_size),
             held_bytes(settings.chunk_size)} {
  assert(pread_run_ > 0);
}

void held_extremes::begin(std::uint64_t offset) {
  assert(progress_slot_ != extremes_[0].slot && progress_slot_ != extremes_[1].slot);
  offset_ = offset;
  length_ = 0;
  if (!is_seekable_)
    slots_[progress_slot_].truncate(0);
}

failure held_extremes::add_piece(std::span<const char> bytes) {
  assert(!bytes.empty());
  if (!is_seekable_) {
    assert(slots_[progress_slot_].size() == length_);
    if (const failure failed = slots_[progress_slot_].append(bytes); failed != failure::none)
      return failed;
  }
  length_ += bytes.size();
  return failure::none;
}

// Held bytes first; past them, only a regular file has bytes left, read again a run at a time.
failure held_extremes::run_of(extreme_role role, std::uint64_t at, std::size_t count, bool may_read,
                              std::span<const char>& run) {
  assert(count > 0);
  const extreme& kept = of(role);
  const held_bytes& held = slots_[kept.slot];
  if (at < held.size()) {
    run = held.run_at(at);
    run = run.first(std::min(run.size(), count));
    return failure::none;
  }
  run = {};
  if (!may_read)
    return failure::none;
  assert(is_seekable_);
  if (const failure failed = make_pread_buffer(); failed != failure::none)
    return failed;
  const std::span<char> theirs(run_place(kept.offset + at), std::min(count, pread_run_));
  if (const failure failed = read_exactly_at(kept.offset + at, theirs); failed != failure::none)
    return failed;
  run = theirs;
  return failure::none;
}

// From an input that cannot seek the token's bytes are held already, in the progress slot,
// which the extreme takes. From a seekable input they go to the replaced extreme's own slot,
// where the bytes that the token shares with it are in place already, or to the free slot
// while the other extreme shares that one.
failure held_extremes::keep(extreme_role role, std::uint64_t length, std::span<const char> last,
                            std::uint64_t shared) {
  extreme& kept = of(role);
  const extreme& other =
      of(role == extreme_role::smallest ? extreme_role::largest : extreme_role::smallest);
  const int replaced = kept.slot;
  if (!is_seekable_ || replaced == other.slot) {
    kept.slot = progress_slot_;
    progress_slot_ = replaced != other.slot ? replaced : free_slot(kept.slot, other.slot);
  }
  held_bytes& into = slots_[kept.slot];
  // From a seekable input the progress slot holds nothing, so only a replaced extreme's own
  // slot has bytes to cut back to those that the token shares with them.
  assert(!is_seekable_ || kept.slot == replaced || into.size() == 0);
  if (is_seekable_ && kept.slot == replaced)
    into.truncate(std::min(shared, into.size()));
  if (const failure failed = fill(into, length, last); failed != failure::none)
    return failed;
  // What the replaced extreme held is given back now, before the next token needs memory.
  if (!is_seekable_)
    slots_[progress_slot_].truncate(0);
  kept.offset = offset_;
  assert(into.size() == std::min(length, keep_limit_));
  return failure::none;
}

void held_extremes::copy(extreme_role role, extreme_role from) { of(role) = of(from); }

// Adds the token's bytes from into.size() up to the first keep_limit_. From an input that
// cannot seek, every byte before the last piece is held already.
failure held_extremes::fill(held_bytes& into, std::uint64_t length, std::span<const char> last) {
  assert(length == length_ + last.size());
  const std::uint64_t end = std::min(length, keep_limit_);
  assert(is_seekable_ || into.size() == length_);
  if (const failure failed = into.reserve(end); failed != failure::none)
    return failed;
  while (into.size() < end) {
    std::span<const char> run;
    if (const failure failed = token_run(into.size(), end, last, run); failed != failure::none)
      return failed;
    if (const failure failed = into.append(run); failed != failure::none)
      return failed;
  }
  return failure::none;
}

// The token's bytes from `at` towards `end`, one run of at most pread_run_: from the last piece
// where they are in it, else read again into the pread buffer, up to the start of the last
// piece.
failure held_extremes::token_run(std::uint64_t at, std::uint64_t end, std::span<const char> last,
                                 std::span<const char>& run) {
  end = std::min(end, at + pread_run_);
  if (at >= length_) {
    run = last.subspan(static_cast<std::size_t>(at - length_), static_cast<std::size_t>(end - at));
    return failure::none;
  }
  if (const failure failed = make_pread_buffer(); failed != failure::none)
    return failed;
  const std::span<char> into(run_place(offset_ + at),
                             static_cast<std::size_t>(std::min(end, length_) - at));
  run = into;
  return read_exactly_at(offset_ + at, into);
}

failure held_extremes::read_exactly_at(std::uint64_t offset, std::span<char> into) {
  while (!into.empty()) {
    const read_result got = source_.read_at(offset, into);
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
failure held_extremes::make_pread_buffer() {
  if (!pread_buffer_)
    pread_buffer_ = make_byte_buffer(pread_run_ + pread_step);
  return pread_buffer_ ? failure::none : failure::out_of_memory;
}

// Where a run read again from `offset` goes: in step with the file, as the scan's reads are.
// One run is read again at a time, a token's to keep it or an extreme's to compare with it.
char* held_extremes::run_place(std::uint64_t offset) const {
  assert(pread_buffer_);
  const auto step = static_cast<std::size_t>(source_.file_offset(offset) % pread_step);
  return pread_buffer_.get() + step;
}

}  // namespace extreme_rows
