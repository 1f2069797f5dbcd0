// Tracking the extremes: a token replaces a kept one only when strictly beyond it, so that ties
// go to the earliest row.
#include "extremes_tracker.hpp"

#include <algorithm>

#include "token_order.hpp"

namespace extreme_rows {

bool extremes_tracker::offer(const token& next) {
  const int row = rows_seen_ + 1;
  if (row == 1) {
    smallest_ = keep(next);
    largest_ = smallest_;
    smallest_row_ = row;
    largest_row_ = row;
    rows_seen_ = row;
    return true;
  }
  const auto against_largest = compare_tokens(next, largest_, source_);
  if (!against_largest)
    return false;
  if (*against_largest > 0) {
    // Beyond the largest, and so beyond the smallest too.
    largest_ = keep(next);
    largest_row_ = row;
  } else {
    const auto against_smallest = compare_tokens(next, smallest_, source_);
    if (!against_smallest)
      return false;
    if (*against_smallest < 0) {
      smallest_ = keep(next);
      smallest_row_ = row;
    }
  }
  rows_seen_ = row;
  return true;
}

// Bytes at hand in the input buffer are copied, since the buffer moves on; bytes already held
// are shared; a token known by its place stays so.
token extremes_tracker::keep(const token& next) const {
  token kept{next.offset, next.length, nullptr, next.held};
  if (next.memory == nullptr)
    return kept;
  const std::size_t length = static_cast<std::size_t>(next.length);
  auto copy = std::make_shared<held_bytes>(std::max<std::size_t>(length, 1));
  copy->append({next.memory, length});
  kept.held = std::move(copy);
  return kept;
}

}  // namespace extreme_rows
