// Tracking the extremes: comparing each token with them as its bytes pass, reading again what
// is not held, and keeping a new extreme's bytes.
#include "extremes_tracker.hpp"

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

extremes_tracker::extremes_tracker(input_source& source, const scan_settings& settings)
    : source_(source),
      pread_run_(settings.read_size),
      is_seekable_(source.is_seekable()),
      keep_limit_(is_seekable_ ? settings.keep_limit : std::numeric_limits<std::uint64_t>::max()),
      match_ahead_length_(settings.match_ahead_length),
      slots_{held_bytes(settings.chunk_size), held_bytes(settings.chunk_size),
             held_bytes(settings.chunk_size)},
      row_limit_(settings.row_limit) {
  assert(row_limit_ > 0);
  assert(pread_run_ > 0);
}

void extremes_tracker::begin(std::uint64_t offset) {
  assert(!is_full());
  assert(progress_slot_ != smallest_.slot && progress_slot_ != largest_.slot);
  offset_ = offset;
  length_ = 0;
  order_ = {};
  if (!is_seekable_)
    slots_[progress_slot_].truncate(0);
}

failure extremes_tracker::piece(std::span<const char> bytes) {
  assert(!bytes.empty());
  if (const failure failed = compare_piece(bytes, false); failed != failure::none)
    return failed;
  if (!is_seekable_) {
    assert(slots_[progress_slot_].size() == length_);
    if (!slots_[progress_slot_].append(bytes))
      return failure::out_of_memory;
  }
  length_ += bytes.size();
  return failure::none;
}

failure extremes_tracker::finish(std::span<const char> last) {
  const std::uint64_t length = length_ + last.size();
  if (const failure failed = compare_piece(last, true); failed != failure::none)
    return failed;
  // Every extreme of the token's length has now been compared to the end or to a difference.
  const auto order_against = [this, length](const extreme& kept) {
    if (length != kept.length)
      return length < kept.length ? -1 : 1;
    const mismatch& order = order_of(kept);
    assert(order.sign != 0 || order.common_prefix == length);
    return order.sign;
  };
  failure failed = failure::none;
  if (order_against(largest_) > 0)
    failed = replace(largest_, smallest_, last);
  else if (order_against(smallest_) < 0)
    failed = replace(smallest_, largest_, last);
  if (failed != failure::none)
    return failed;
  if (rows_seen_ == 0) {
    // Any token is beyond the empty extremes that the tracker starts with: the first token is
    // the largest, and then the smallest too, in the same slot.
    smallest_ = largest_;
    shared_prefix_ = length;
  }
  ++rows_seen_;
  // The length test of rank_whole, and the smallest's order taken over from the largest's,
  // rely on both.
  assert(smallest_.length <= largest_.length);
  assert(shared_prefix_ <= smallest_.length);
  return failure::none;
}

// An extreme is compared while the token may still end at its length: with a piece that is
// not the last, while the token is no longer than the extreme; with the last, when the token's
// length is the extreme's. The largest goes first, since the smallest takes over what it found
// within the shared prefix.
failure extremes_tracker::compare_piece(std::span<const char> bytes, bool is_last) {
  const std::uint64_t end = length_ + bytes.size();
  const auto is_due = [end, is_last](const extreme& kept) {
    return is_last ? end == kept.length : end <= kept.length;
  };
  if (is_due(largest_)) {
    compare_held(largest_, bytes);
    if (const failure failed = compare_past_held(largest_, bytes); failed != failure::none)
      return failed;
  }
  if (is_due(smallest_)) {
    carry_shared_prefix();
    compare_held(smallest_, bytes);
    if (const failure failed = compare_past_held(smallest_, bytes); failed != failure::none)
      return failed;
  }
  return failure::none;
}

std::size_t extremes_tracker::match_ahead(std::span<const char> bytes) {
  std::size_t matched = compare_ahead(largest_, bytes);
  carry_shared_prefix();
  return std::max(matched, compare_ahead(smallest_, bytes));
}

// Only with the bytes that the extreme holds, so that a token never costs a read again before
// its end is known, and only as far as the extreme reaches: a token that goes on past it is
// longer, and its order against it is never asked for. Where the token ends sooner, its
// separator differs from the extreme's byte there, so no comparison runs past the token's end.
std::size_t extremes_tracker::compare_ahead(const extreme& kept, std::span<const char> bytes) {
  if (kept.length <= length_)
    return 0;
  const auto reach =
      static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kept.length - length_));
  compare_held(kept, bytes.first(reach));
  const std::uint64_t common_prefix = order_of(kept).common_prefix;
  if (common_prefix <= length_)
    return 0;
  assert(common_prefix - length_ <= reach);
  return static_cast<std::size_t>(common_prefix - length_);
}

// Carries the token's order over `bytes`, its bytes from length_ on, as far as the extreme's
// held bytes reach.
void extremes_tracker::compare_held(const extreme& kept, std::span<const char> bytes) {
  mismatch& order = order_of(kept);
  const held_bytes& held = slots_[kept.slot];
  const std::uint64_t end = std::min(length_ + bytes.size(), held.size());
  // Every byte before this piece has been compared, with this extreme or over the prefix that
  // it shares with the other.
  assert(order.sign != 0 ||
         (order.common_prefix >= length_ && order.common_prefix <= length_ + bytes.size()));
  while (order.sign == 0 && order.common_prefix < end) {
    const std::uint64_t at = order.common_prefix;
    const std::span<const char> run = held.run_at(at);
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), end - at));
    const mismatch got =
        compare_bytes(bytes.data() + static_cast<std::size_t>(at - length_), run.data(), count);
    order = {got.sign, at + got.common_prefix};
  }
}

// Carries the token's order on over `bytes` where the extreme's held bytes have run out, all
// matched: against the extreme's own bytes, read again a run at a time. The token's bytes are
// those of the piece, so that no token is read twice.
failure extremes_tracker::compare_past_held(const extreme& kept, std::span<const char> bytes) {
  mismatch& order = order_of(kept);
  const std::uint64_t end = length_ + bytes.size();
  while (order.sign == 0 && order.common_prefix < end) {
    // Only what a regular file holds past the keep limit is left to compare.
    assert(is_seekable_ && order.common_prefix >= slots_[kept.slot].size());
    assert(order.common_prefix >= length_);
    if (const failure failed = make_pread_buffer(); failed != failure::none)
      return failed;
    const std::uint64_t at = order.common_prefix;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(pread_run_, end - at));
    const std::span<char> theirs(run_place(kept.offset + at), count);
    if (const failure failed = read_exactly_at(kept.offset + at, theirs); failed != failure::none)
      return failed;
    const mismatch got =
        compare_bytes(bytes.data() + static_cast<std::size_t>(at - length_), theirs.data(), count);
    order = {got.sign, at + got.common_prefix};
  }
  return failure::none;
}

// Over the shared prefix the token's order against the largest is its order against the
// smallest too: a difference from the largest there is the same difference from the smallest,
// and bytes equal to the largest's there are equal to the smallest's. So tokens alike for a
// long way are compared once and not twice.
void extremes_tracker::carry_shared_prefix() {
  mismatch& order = order_.against_smallest;
  const mismatch& largest = order_.against_largest;
  if (order.sign != 0)
    return;
  if (largest.sign != 0 && largest.common_prefix < shared_prefix_) {
    assert(order.common_prefix <= largest.common_prefix);
    order = largest;
    return;
  }
  // A largest that differed at or past the shared prefix matched all of it.
  assert(largest.sign == 0 || largest.common_prefix >= shared_prefix_);
  order.common_prefix =
      std::max(order.common_prefix, std::min(shared_prefix_, largest.common_prefix));
}

// Whether the held bytes of the smallest and of the largest agree over the shared prefix.
bool extremes_tracker::is_prefix_shared() const {
  const held_bytes& a = slots_[smallest_.slot];
  const held_bytes& b = slots_[largest_.slot];
  const std::uint64_t end = std::min({shared_prefix_, a.size(), b.size()});
  for (std::uint64_t at = 0; at < end;) {
    const std::span<const char> run = a.run_at(at);
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), end - at));
    if (compare_bytes(run.data(), b.run_at(at).data(), count).sign != 0)
      return false;
    at += count;
  }
  return true;
}

// The token's bytes from `at` towards `end`, one run of at most pread_run_: from the last piece
// where they are in it, else read again into the pread buffer, up to the start of the last
// piece.
failure extremes_tracker::token_run(std::uint64_t at, std::uint64_t end, std::span<const char> last,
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

failure extremes_tracker::read_exactly_at(std::uint64_t offset, std::span<char> into) {
  while (!into.empty()) {
    const read_result got = source_.read_at(offset, into);
    if (got.is_failed || got.count == 0)
      return failure::read_failed;
    offset += got.count;
    into = into.subspan(got.count);
  }
  return failure::none;
}

// Most files never need a read again, so its buffer is made on the first.
failure extremes_tracker::make_pread_buffer() {
  if (!pread_buffer_)
    pread_buffer_ = make_byte_buffer(pread_run_ + pread_step);
  return pread_buffer_ ? failure::none : failure::out_of_memory;
}

// Where a run read again from `offset` goes: in step with the file, as the scan's reads are.
// One run is read again at a time, a token's to keep it or an extreme's to compare with it.
char* extremes_tracker::run_place(std::uint64_t offset) const {
  assert(pread_buffer_);
  const auto step = static_cast<std::size_t>(source_.file_offset(offset) % pread_step);
  return pread_buffer_.get() + step;
}

// The token becomes `kept`. From an input that cannot seek its bytes are held already, in the
// progress slot, which the extreme takes. From a seekable input they go to the replaced
// extreme's own slot, where the bytes that the token was found to share with it are in place
// already, or to the free slot while the other extreme shares that one. The two extremes then
// share what the token was found to share with the other one.
failure extremes_tracker::replace(extreme& kept, const extreme& other, std::span<const char> last) {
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
    into.truncate(std::min(order_of(kept).common_prefix, into.size()));
  if (const failure failed = fill(into, last); failed != failure::none)
    return failed;
  // What the replaced extreme held is given back now, before the next token needs memory.
  if (!is_seekable_)
    slots_[progress_slot_].truncate(0);
  shared_prefix_ = order_of(other).common_prefix;
  kept = {rows_seen_ + 1, offset_, length_ + last.size(), kept.slot};
  assert(into.size() == std::min(kept.length, keep_limit_));
  assert(is_prefix_shared());
  return failure::none;
}

// Adds the token's bytes from into.size() up to the first keep_limit_. From an input that
// cannot seek, every byte before the last piece is held already.
failure extremes_tracker::fill(held_bytes& into, std::span<const char> last) {
  const std::uint64_t end = std::min(length_ + last.size(), keep_limit_);
  assert(is_seekable_ || into.size() == length_);
  if (!into.reserve(end))
    return failure::out_of_memory;
  while (into.size() < end) {
    std::span<const char> run;
    if (const failure failed = token_run(into.size(), end, last, run); failed != failure::none)
      return failed;
    if (!into.append(run))
      return failure::out_of_memory;
  }
  return failure::none;
}

}  // namespace extreme_rows
