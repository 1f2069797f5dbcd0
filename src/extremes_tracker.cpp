// Tracking the extremes: a token replaces a kept one only when strictly beyond it, so that ties
// go to the earliest row.
#include "extremes_tracker.hpp"

#include <algorithm>

namespace extreme_rows {
namespace {

// Bytes read again from the input are held in pieces of this size.
constexpr std::size_t read_back_piece = std::size_t{1024} * 1024;

}  // namespace

bool extremes_tracker::rank_whole(std::span<const char> bytes, std::uint64_t offset) {
  // A whole token is compared only in rank, so only the orders of the last one are cleared.
  against_smallest_ = {};
  against_largest_ = {};
  return rank({offset, bytes.size(), bytes.data(), nullptr}, bytes);
}

void extremes_tracker::start_token(std::uint64_t offset) {
  offset_ = offset;
  length_ = 0;
  against_smallest_ = {};
  against_largest_ = {};
  against_largest_.is_known = rows_seen_ != 0 && largest_.held;
  against_smallest_.is_known = rows_seen_ != 0 && smallest_.held;
}

void extremes_tracker::add_bytes(std::span<const char> piece) {
  if (rows_seen_ != 0) {
    stream(piece, length_, largest_, against_largest_);
    stream_against_smallest(piece, length_);
  }
  length_ += piece.size();
}

bool extremes_tracker::finish_token(std::shared_ptr<const held_bytes> held) {
  return rank({offset_, length_, nullptr, std::move(held)}, {});
}

// Carries the byte order of the token being ranked against a kept token over one more piece,
// which starts at `position`. Once a byte differs the order is settled, and bytes beyond the
// kept token's length cannot change it: length decides first.
void extremes_tracker::stream(std::span<const char> piece, std::uint64_t position,
                              const token& kept, streamed_order& against) {
  if (against.is_settled || !kept.held || position >= kept.length || piece.empty())
    return;
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), kept.length - position));
  const prefix_order got = compare_with_held(piece.first(count), position, *kept.held);
  against.order.equal_count = position + got.equal_count;
  if (std::is_neq(got.order)) {
    against.order.order = got.order;
    against.is_settled = true;
  }
}

// Needs the order against the largest over the same bytes first.
void extremes_tracker::stream_against_smallest(std::span<const char> piece,
                                               std::uint64_t position) {
  if (against_largest_.is_settled && against_largest_.order.equal_count < shared_prefix_) {
    // The first difference lies where the smallest has the largest's bytes.
    against_smallest_.order = against_largest_.order;
    against_smallest_.is_settled = true;
    return;
  }
  const std::uint64_t shared = against_largest_.is_known ? shared_prefix_ : 0;
  const auto skipped = static_cast<std::size_t>(
      std::min<std::uint64_t>(piece.size(), shared > position ? shared - position : 0));
  stream(piece.subspan(skipped), position + skipped, smallest_, against_smallest_);
}

bool extremes_tracker::rank(const token& current, std::span<const char> whole) {
  const int row = rows_seen_ + 1;
  if (row == 1) {
    if (!keep(current, smallest_))
      return false;
    largest_ = smallest_;
    shared_prefix_ = smallest_.held ? smallest_.length : 0;
    smallest_row_ = row;
    largest_row_ = row;
    rows_seen_ = row;
    return true;
  }
  const auto against_largest = order_against_largest(current, whole);
  if (!against_largest)
    return false;
  if (std::is_gt(*against_largest)) {
    // Beyond the largest, and so beyond the smallest too.
    const token before = largest_;
    if (!keep(current, largest_))
      return false;
    update_shared_prefix(before, against_largest_);
    largest_row_ = row;
  } else {
    const auto against_smallest = order_against_smallest(current, whole);
    if (!against_smallest)
      return false;
    if (std::is_lt(*against_smallest)) {
      const token before = smallest_;
      if (!keep(current, smallest_))
        return false;
      update_shared_prefix(before, against_smallest_);
      smallest_row_ = row;
    }
  }
  rows_seen_ = row;
  return true;
}

// A token offered whole is compared here, only when its length leaves the bytes to decide; a
// streamed one was compared as it passed. A kept token known by its place is compared now,
// reading both again where needed.
std::optional<std::strong_ordering> extremes_tracker::order_against_largest(
    const token& current, std::span<const char> whole) {
  if (current.length != largest_.length)
    return current.length <=> largest_.length;
  if (!largest_.held)
    return compare_tokens(current, largest_, source_);
  if (!against_largest_.is_known) {
    stream(whole, 0, largest_, against_largest_);
    against_largest_.is_known = true;
  }
  return against_largest_.order.order;
}

std::optional<std::strong_ordering> extremes_tracker::order_against_smallest(
    const token& current, std::span<const char> whole) {
  if (current.length != smallest_.length)
    return current.length <=> smallest_.length;
  if (!smallest_.held)
    return compare_tokens(current, smallest_, source_);
  if (!against_smallest_.is_known) {
    stream_against_smallest(whole, 0);
    against_smallest_.is_known = true;
  }
  return against_smallest_.order.order;
}

// A new extreme begins with the bytes that it shared with the one that it replaced, up to their
// first difference; the other extreme shares those too, as far as the old shared prefix went.
// Where that first difference was not looked for, nothing is known to be shared.
void extremes_tracker::update_shared_prefix(const token& kept_before,
                                            const streamed_order& against) {
  if (!against.is_known || !kept_before.held || !smallest_.held || !largest_.held) {
    shared_prefix_ = 0;
    return;
  }
  shared_prefix_ = std::min(shared_prefix_, against.order.equal_count);
}

// Bytes at hand are copied, since the buffer moves on; bytes already held are shared; other
// bytes are read again, or the token stays known by its place when it is too long to hold.
bool extremes_tracker::keep(const token& current, token& into) const {
  token kept{current.offset, current.length, nullptr, current.held};
  if (!kept.held && current.memory != nullptr) {
    const auto length = static_cast<std::size_t>(current.length);
    auto copy = std::make_shared<held_bytes>(std::max<std::size_t>(length, 1));
    copy->append({current.memory, length});
    kept.held = std::move(copy);
  } else if (!kept.held && current.length <= keep_limit_) {
    auto copy = std::make_shared<held_bytes>(read_back_piece);
    if (!read_back(current, *copy))
      return false;
    kept.held = std::move(copy);
  } else if (!kept.held && (source_ == nullptr || !source_->is_rereadable())) {
    return false;
  }
  into = std::move(kept);
  return true;
}

bool extremes_tracker::read_back(const token& current, held_bytes& into) const {
  if (source_ == nullptr || !source_->is_rereadable())
    return false;
  auto piece = std::make_unique_for_overwrite<char[]>(
      static_cast<std::size_t>(std::min<std::uint64_t>(current.length, read_back_piece)));
  while (into.size() < current.length) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(current.length - into.size(), read_back_piece));
    const read_result got = source_->read_at(current.offset + into.size(), {piece.get(), wanted});
    if (got.is_failed || got.count == 0)
      return false;
    into.append({piece.get(), got.count});
  }
  return true;
}

}  // namespace extreme_rows
