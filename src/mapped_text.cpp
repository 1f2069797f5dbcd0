// Scanning a file in place, and giving back the pages behind the scan.
#include "mapped_text.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace extreme_rows {
namespace {

constexpr std::uint64_t prefetch_step = std::uint64_t{4} * 1024 * 1024;

}  // namespace

mapped_text::mapped_text(mapped_input& input, const scan_settings& settings)
    : input_(input),
      block_size_(settings.read_size),
      release_step_(settings.release_step),
      resident_limit_(settings.resident_limit) {
  assert(block_size_ > 0 && release_step_ > 0);
}

failure mapped_text::next_block(std::span<const char>& block) {
  // A page that could not be read was seen as zeros: the scan stops at the next block.
  if (input_.is_page_lost())
    return failure::read_failed;
  // The bytes seen since the last time, the scan's and the extremes' past their resident
  // limit alike, are what counts as memory now.
  if (position_ - released_at_ + extremes_seen_ >= release_step_) {
    release_behind(position_);
    released_at_ = position_;
    extremes_seen_ = 0;
  }
  block = {};
  if (position_ == input_.size())
    return failure::none;
  if (const failure failed = input_.view(view_window::scan, position_, block_size_, block);
      failed != failure::none)
    return failed;
  // The pages ahead are mapped a few MiB at a time, in one call rather than a fault for
  // every few pages.
  if (position_ + block.size() > prefetched_) {
    prefetched_ = std::min(input_.size(), std::max(prefetched_, position_) + prefetch_step);
    input_.prefetch(position_, prefetched_);
  }
  assert(!block.empty());
  position_ += block.size();
  return failure::none;
}

// Every page before `until` but those that are compared again: the pages that comparisons
// brought back since the last time go too.
void mapped_text::release_behind(std::uint64_t until) {
  struct range {
    std::uint64_t first;
    std::uint64_t last;
  };
  const auto resident = [this](std::uint64_t offset, std::uint64_t length) {
    return range{offset, offset + std::min(length, resident_limit_)};
  };
  range kept[] = {resident(extremes_[0].offset, extremes_[0].length),
                  resident(extremes_[1].offset, extremes_[1].length),
                  resident(token_, resident_limit_)};
  std::sort(std::begin(kept), std::end(kept),
            [](const range& a, const range& b) { return a.first < b.first; });
  // Every range ends at or before the scan, whose bytes they all are, or reaches past it.
  std::uint64_t from = 0;
  for (const range& r : kept) {
    assert(r.first <= until);
    if (r.first > from)
      input_.release(from, r.first);
    from = std::max(from, r.last);
  }
  if (from < until)
    input_.release(from, until);
}

failure mapped_text::run_of(extreme_role role, std::uint64_t at, std::size_t count,
                            bool /*may_read*/, std::span<const char>& run) {
  const extreme& kept = extremes_[index_of(role)];
  assert(at < kept.length && count > 0);
  const auto window = role == extreme_role::smallest ? view_window::smallest : view_window::largest;
  const failure failed =
      input_.view(window, kept.offset + at,
                  static_cast<std::size_t>(std::min<std::uint64_t>(count, kept.length - at)), run);
  if (at + run.size() > resident_limit_)
    extremes_seen_ += run.size();
  return failed;
}

failure mapped_text::keep(extreme_role role, std::uint64_t length, std::span<const char> /*last*/,
                          std::uint64_t /*shared*/) {
  extremes_[index_of(role)] = {token_, length};
  return failure::none;
}

void mapped_text::copy(extreme_role role, extreme_role from) {
  extremes_[index_of(role)] = extremes_[index_of(from)];
}

}  // namespace extreme_rows
