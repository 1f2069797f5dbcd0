// Tracking the extremes: comparing each token with them as its bytes pass, reading again what
// is not held, and keeping a new extreme's bytes.
#include "extremes_tracker.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "token_order.hpp"

namespace extreme_rows {
namespace {

// Bytes read again are compared in runs of this size: the token's and an extreme's side by side.
constexpr std::size_t read_again_run = std::size_t{256} * 1024;

constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

}  // namespace

extremes_tracker::extremes_tracker(input_source& source, std::size_t keep_limit,
                                   std::size_t held_chunk)
    : source_(source),
      is_rereadable_(source.is_rereadable()),
      held_limit_(is_rereadable_ ? keep_limit : no_limit),
      held_chunk_(held_chunk) {}

void extremes_tracker::begin(std::uint64_t offset) {
  assert(!is_full());
  offset_ = offset;
  length_ = 0;
  against_smallest_ = {};
  against_largest_ = {};
  if (is_rereadable_)
    return;
  if (!hold_)
    hold_ = std::make_shared<held_bytes>(held_chunk_);
  hold_->shrink(0);
}

void extremes_tracker::piece(std::span<const char> bytes) {
  assert(!bytes.empty());
  if (rows_seen_ != 0)
    compare_piece(bytes, false);
  if (!is_rereadable_)
    hold_->append(bytes);
  length_ += bytes.size();
}

void extremes_tracker::finish(std::span<const char> last) {
  const std::uint64_t length = length_ + last.size();
  const int row = rows_seen_ + 1;
  if (rows_seen_ == 0) {
    smallest_ = {row, offset_, length, take_bytes(last)};
    largest_ = smallest_;
    shared_prefix_ = length;
    rows_seen_ = row;
    return;
  }
  compare_piece(last, true);
  compare_read_again(last);
  // Every extreme of the token's length has now been compared to the end or to a difference.
  const auto order_against = [length](const extreme& kept, const order_so_far& order) {
    if (length != kept.length)
      return length < kept.length ? -1 : 1;
    assert(order.sign != 0 || order.equal_count == length);
    return order.sign;
  };
  if (order_against(largest_, against_largest_) > 0)
    replace(largest_, against_largest_, against_smallest_, last);
  else if (order_against(smallest_, against_smallest_) < 0)
    replace(smallest_, against_smallest_, against_largest_, last);
  rows_seen_ = row;
}

// An extreme is compared while the token may still end at its length: with a piece that is
// not the last, while the token is no longer than the extreme; with the last, when the token's
// length is the extreme's. The largest goes first, since the smallest's order is derived from it.
void extremes_tracker::compare_piece(std::span<const char> bytes, bool is_last) {
  const std::uint64_t end = length_ + bytes.size();
  const auto is_due = [end, is_last](const extreme& kept) {
    return is_last ? end == kept.length : end <= kept.length;
  };
  if (is_due(largest_))
    compare_with_held(largest_, against_largest_, bytes, length_);
  if (is_due(smallest_)) {
    derive_smallest();
    compare_with_held(smallest_, against_smallest_, bytes, length_);
  }
}

// Carries the order over `bytes`, the token's bytes from `position` on, as far as the extreme's
// held bytes reach.
void extremes_tracker::compare_with_held(const extreme& kept, order_so_far& order,
                                         std::span<const char> bytes, std::uint64_t position) {
  if (order.sign != 0)
    return;
  const std::uint64_t held = kept.bytes->size();
  std::uint64_t at = order.equal_count;
  // Every byte before this piece has been compared, unless the held bytes ran out first.
  assert(at >= position || at == held);
  assert(at <= position + bytes.size() && at <= held);
  const std::uint64_t end = std::min(position + bytes.size(), held);
  while (at < end) {
    const std::span<const char> run = kept.bytes->piece_at(at);
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), end - at));
    const run_order got =
        compare_runs(bytes.data() + static_cast<std::size_t>(at - position), run.data(), count);
    if (got.sign != 0) {
      order = {got.sign, at + got.equal_count};
      return;
    }
    at += count;
  }
  order.equal_count = std::max(order.equal_count, end);
}

// Where the smallest holds the largest's bytes, the token's order against the largest there is
// its order against the smallest: a difference from the largest within the shared prefix is the
// same difference from the smallest, and equal bytes there are equal to the smallest's too.
void extremes_tracker::derive_smallest() {
  assert(shared_prefix_ <= std::min(smallest_.length, largest_.length));
  if (against_smallest_.sign != 0)
    return;
  const order_so_far& largest = against_largest_;
  if (largest.sign != 0 && largest.equal_count < shared_prefix_) {
    assert(against_smallest_.equal_count <= largest.equal_count);
    against_smallest_ = largest;
    return;
  }
  const std::uint64_t known =
      largest.sign != 0 ? shared_prefix_ : std::min(shared_prefix_, largest.equal_count);
  against_smallest_.equal_count = std::max(against_smallest_.equal_count, known);
}

// An extreme of the token's length whose held bytes all matched is compared on from there, with
// its bytes and the token's read again, once for both extremes.
void extremes_tracker::compare_read_again(std::span<const char> last) {
  const std::uint64_t length = length_ + last.size();
  const auto is_open = [length](const extreme& kept, const order_so_far& order) {
    return kept.length == length && order.sign == 0 && order.equal_count < length;
  };
  const std::uint64_t boundary = length_;  // where the last piece starts
  for (;;) {
    const bool is_largest_open = is_open(largest_, against_largest_);
    const bool is_smallest_open = is_open(smallest_, against_smallest_);
    if (!is_largest_open && !is_smallest_open)
      return;
    // Only what a regular file holds past the keep limit is left open.
    assert(is_rereadable_);
    std::uint64_t at = length;
    if (is_largest_open)
      at = against_largest_.equal_count;
    if (is_smallest_open)
      at = std::min(at, against_smallest_.equal_count);
    std::uint64_t end = std::min(length, at + read_again_run);
    if (at < boundary)
      end = std::min(end, boundary);
    const std::span<const char> token = token_bytes(at, static_cast<std::size_t>(end - at), last);
    const auto carry = [&](const extreme& kept, order_so_far& order) {
      const std::uint64_t from = order.equal_count;
      assert(from >= at && from <= end);
      const auto count = static_cast<std::size_t>(end - from);
      if (count == 0)
        return;
      const std::span<char> theirs(read_again_space() + read_again_run, count);
      read_again(kept.offset + from, theirs);
      const run_order got =
          compare_runs(token.data() + static_cast<std::size_t>(from - at), theirs.data(), count);
      order = got.sign != 0 ? order_so_far{got.sign, from + got.equal_count} : order_so_far{0, end};
    };
    if (is_largest_open)
      carry(largest_, against_largest_);
    if (is_smallest_open) {
      derive_smallest();
      if (against_smallest_.sign == 0)
        carry(smallest_, against_smallest_);
    }
  }
}

// The token's bytes at [at, at + count): in the last piece, or read again into the first half
// of the read-again buffer. A run never spans the start of the last piece.
std::span<const char> extremes_tracker::token_bytes(std::uint64_t at, std::size_t count,
                                                    std::span<const char> last) {
  const std::uint64_t boundary = length_;
  if (at >= boundary)
    return last.subspan(static_cast<std::size_t>(at - boundary), count);
  assert(at + count <= boundary);
  const std::span<char> into(read_again_space(), count);
  read_again(offset_ + at, into);
  return into;
}

// Two runs, the token's and an extreme's; made once, on first use, and kept for the scan.
char* extremes_tracker::read_again_space() {
  if (!read_again_buffer_)
    read_again_buffer_ = std::make_unique_for_overwrite<char[]>(2 * read_again_run);
  return read_again_buffer_.get();
}

void extremes_tracker::read_again(std::uint64_t offset, std::span<char> into) {
  while (!into.empty()) {
    const read_result got = source_.read_at(offset, into);
    if (got.is_failed || got.count == 0)
      throw read_failed{};
    offset += got.count;
    into = into.subspan(got.count);
  }
}

// The token becomes `kept`. Its bytes go where the replaced extreme's were, where that memory is
// its alone: the bytes that the token was found to share with it are there already. The two
// extremes then share what the token was found to share with the other one.
void extremes_tracker::replace(extreme& kept, const order_so_far& order,
                               const order_so_far& other_order, std::span<const char> last) {
  const std::uint64_t length = length_ + last.size();
  if (!is_rereadable_) {
    std::shared_ptr<held_bytes> replaced = std::exchange(kept.bytes, take_bytes(last));
    if (replaced.use_count() == 1)
      hold_ = std::move(replaced);
  } else if (kept.bytes.use_count() == 1) {
    kept.bytes->shrink(std::min(order.equal_count, kept.bytes->size()));
    fill(*kept.bytes, std::min(length, held_limit_), last);
  } else {
    kept.bytes = take_bytes(last);
  }
  kept.row = rows_seen_ + 1;
  kept.offset = offset_;
  kept.length = length;
  shared_prefix_ = other_order.equal_count;
  assert(kept.bytes->size() == std::min(length, held_limit_));
}

// The token's bytes as a new extreme holds them: from an input that cannot be read again, all
// of them, as held while they passed; from a regular file, the first held_limit_.
std::shared_ptr<held_bytes> extremes_tracker::take_bytes(std::span<const char> last) {
  if (!is_rereadable_) {
    hold_->append(last);
    return std::move(hold_);
  }
  auto bytes = std::make_shared<held_bytes>(held_chunk_);
  fill(*bytes, std::min(length_ + last.size(), held_limit_), last);
  return bytes;
}

// Adds the token's bytes from into.size() up to `end`: from the last piece where they are in it,
// else read again from the input straight into the held memory.
void extremes_tracker::fill(held_bytes& into, std::uint64_t end, std::span<const char> last) {
  const std::uint64_t boundary = length_;
  while (into.size() < end) {
    const std::uint64_t at = into.size();
    if (at >= boundary) {
      into.append(last.subspan(static_cast<std::size_t>(at - boundary),
                               static_cast<std::size_t>(end - at)));
      return;
    }
    const std::span<char> room = into.room(static_cast<std::size_t>(std::min(end, boundary) - at));
    read_again(offset_ + at, room);
    into.commit(room.size());
  }
}

}  // namespace extreme_rows
