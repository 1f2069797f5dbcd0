// Tracking the extremes: comparing each token with them as its bytes pass, and deciding which
// token becomes one.
#include "extremes_tracker.hpp"

#include <algorithm>
#include <cassert>

namespace extreme_rows {

extremes_tracker::extremes_tracker(scan_source& source, const scan_settings& settings)
    : source_(source),
      match_ahead_length_(settings.match_ahead_length),
      row_limit_(settings.row_limit) {
  assert(row_limit_ > 0);
}

void extremes_tracker::begin(std::uint64_t offset) {
  assert(!is_full());
  offset_ = offset;
  length_ = 0;
  order_ = {};
}

failure extremes_tracker::piece(std::span<const char> bytes) {
  assert(!bytes.empty());
  if (const failure failed = compare_piece(bytes, false); failed != failure::none)
    return failed;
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
    failed = replace(largest_, smallest_, length);
  else if (order_against(smallest_) < 0)
    failed = replace(smallest_, largest_, length);
  if (failed != failure::none)
    return failed;
  if (rows_seen_ == 0) {
    // Any token is beyond the empty extremes that the tracker starts with: the first token is
    // the largest, and then the smallest too.
    smallest_ = {extreme_role::smallest, largest_.row, largest_.length};
    source_.copy(extreme_role::smallest, extreme_role::largest);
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
    if (const failure failed = compare_with(largest_, bytes); failed != failure::none)
      return failed;
  }
  if (is_due(smallest_)) {
    carry_shared_prefix();
    if (const failure failed = compare_with(smallest_, bytes); failed != failure::none)
      return failed;
  }
  return failure::none;
}

// Only as far as the extreme reaches: a token that goes on past it is longer, and its order
// against it is never asked for. Where the token ends sooner, its separator differs from the
// extreme's byte there, so no comparison runs past the token's end.
failure extremes_tracker::match_ahead(std::span<const char> bytes, std::size_t& matched) {
  matched = 0;
  for (extreme* kept : {&largest_, &smallest_}) {
    if (kept == &smallest_)
      carry_shared_prefix();
    if (kept->length <= length_)
      continue;
    const auto reach =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kept->length - length_));
    if (const failure failed = compare_with(*kept, bytes.first(reach)); failed != failure::none)
      return failed;
    // Carried over the shared prefix, the smallest's order reaches no further than the
    // largest's, which these bytes bound: the difference fits a size_t, on 32-bit systems too.
    const std::uint64_t common_prefix = order_of(*kept).common_prefix;
    if (common_prefix > length_) {
      assert(common_prefix - length_ <= bytes.size());
      matched = std::max(matched, static_cast<std::size_t>(common_prefix - length_));
    }
  }
  return failure::none;
}

// Carries the token's order over `bytes`, its bytes from length_ on, with the extreme's own,
// run by run.
failure extremes_tracker::compare_with(const extreme& kept, std::span<const char> bytes) {
  mismatch& order = order_of(kept);
  const std::uint64_t end = length_ + bytes.size();
  // Every byte before this piece has been compared, with this extreme or over the prefix that
  // it shares with the other.
  assert(order.sign != 0 || (order.common_prefix >= length_ && order.common_prefix <= end));
  while (order.sign == 0 && order.common_prefix < end) {
    const std::uint64_t at = order.common_prefix;
    const auto count = static_cast<std::size_t>(end - at);
    std::span<const char> theirs;
    if (const failure failed = source_.extreme_run(kept.role, at, count, theirs);
        failed != failure::none)
      return failed;
    assert(!theirs.empty() && theirs.size() <= count);
    const mismatch got = compare_bytes(bytes.data() + static_cast<std::size_t>(at - length_),
                                       theirs.data(), theirs.size());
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

// The token becomes `kept`. The two extremes then share what the token was found to share with
// the other one.
failure extremes_tracker::replace(extreme& kept, const extreme& other, std::uint64_t length) {
  if (const failure failed = source_.keep(kept.role, offset_, length, order_of(kept).common_prefix);
      failed != failure::none)
    return failed;
  shared_prefix_ = order_of(other).common_prefix;
  kept.row = rows_seen_ + 1;
  kept.length = length;
  return failure::none;
}

}  // namespace extreme_rows
