// Scanning a file in place, and giving back the pages behind the scan.
#include "mapped_source.hpp"

#ifndef _WIN32

#include <algorithm>
#include <cassert>
#include <iterator>

namespace extreme_rows {
mapped_source::mapped_source(const file_mapping& mapping, byte_input& file,
                             const scan_settings& settings)
    : mapping_(mapping),
      file_(file),
      text_(mapping.text()),
      block_size_(settings.read_size),
      release_step_(settings.release_step),
      resident_limit_(settings.resident_limit),
      populate_step_(settings.populate_step) {
  assert(block_size_ > 0 && release_step_ > 0);
}

failure mapped_source::next_block(std::uint64_t open_token, std::span<const char>& block) {
  block = {};
  // A page that could not be read was seen as zeros: the scan stops at the next block.
  if (mapping_.is_page_lost())
    return failure::read_failed;
  // The bytes seen since the last time, the scan's and the extremes' past their resident
  // limit alike, are what counts as memory now.
  if (position_ - released_at_ + extremes_seen_ >= release_step_) {
    release_behind(position_, open_token);
    released_at_ = position_;
    extremes_seen_ = 0;
  }
  if (position_ == text_.size())
    return failure::none;
  const auto at = static_cast<std::size_t>(position_);
  block = text_.subspan(at, std::min(block_size_, text_.size() - at));
  if (position_ + block.size() > populated_) {
    populated_ =
        std::min<std::uint64_t>(text_.size(), std::max(populated_, position_) + populate_step_);
    mapping_.populate(position_, populated_);
  }
  position_ += block.size();
  return failure::none;
}

// Every page before `until` but those that are compared again: the pages that comparisons
// brought back since the last time go too.
void mapped_source::release_behind(std::uint64_t until, std::uint64_t open_token) {
  struct range {
    std::uint64_t first;
    std::uint64_t last;
  };
  const auto resident = [this](std::uint64_t offset, std::uint64_t length) {
    return range{offset, offset + std::min(length, resident_limit_)};
  };
  range kept[] = {
      resident(extremes_[0].offset, extremes_[0].length),
      resident(extremes_[1].offset, extremes_[1].length),
      open_token == no_open_token ? range{0, 0} : resident(open_token, resident_limit_)};
  std::sort(std::begin(kept), std::end(kept),
            [](const range& a, const range& b) { return a.first < b.first; });
  // Every range ends at or before the scan, whose bytes they all are, or reaches past it.
  std::uint64_t from = 0;
  for (const range& r : kept) {
    assert(r.first <= until);
    if (r.first > from)
      mapping_.release(from, r.first);
    from = std::max(from, r.last);
  }
  if (from < until)
    mapping_.release(from, until);
}

failure mapped_source::extreme_run(extreme_role role, std::uint64_t at, std::size_t count,
                                   std::span<const char>& run) {
  const extreme& kept = extremes_[index_of(role)];
  assert(at < kept.length && count > 0);
  run = text_.subspan(static_cast<std::size_t>(kept.offset + at),
                      static_cast<std::size_t>(std::min<std::uint64_t>(count, kept.length - at)));
  if (at + run.size() > resident_limit_)
    extremes_seen_ += run.size();
  return failure::none;
}

failure mapped_source::keep(extreme_role role, std::uint64_t offset, std::uint64_t length,
                            std::uint64_t /*shared: every byte is in place*/) {
  extremes_[index_of(role)] = {offset, length};
  return failure::none;
}

void mapped_source::copy(extreme_role role, extreme_role from) {
  extremes_[index_of(role)] = extremes_[index_of(from)];
}

failure mapped_source::finish() {
  return !mapping_.is_page_lost() && file_.is_unchanged() ? failure::none : failure::read_failed;
}

}  // namespace extreme_rows

#endif
