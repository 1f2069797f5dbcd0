// An input held in memory that hands out its bytes in chosen block sizes, and can fail a read
// or shrink, for tests of everything that reads; and that can be seen in place as a mapped file
// is, whole or through windows, and lose its pages as a file that shrinks under its mapping.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "input_source.hpp"
#include "mapped_input.hpp"

namespace extreme_rows::testing {

class memory_source final : public input_source, public mapped_input {
 public:
  explicit memory_source(std::string bytes, bool is_seekable = true)
      : bytes_(std::move(bytes)), is_seekable_(is_seekable) {}

  // Reads hand out at most these many bytes each, in turn; empty means as much as asked.
  std::vector<std::size_t> block_sizes;
  // The read with this number (from 1) fails; every later one too when is_failure_lasting.
  // Reads again by offset are counted apart, and fail at failing_read_again.
  int failing_read = 0;
  int failing_read_again = 0;
  bool is_failure_lasting = false;
  // Once this many bytes have been read in order, reads again by offset see the input cut
  // down to `shrunk_size` bytes.
  std::size_t shrink_after = std::string::npos;
  std::size_t shrunk_size = 0;

  // Once this many bytes have been read in order, the input counts as written to since it was
  // opened.
  std::size_t change_after = std::string::npos;

  // Every read when is_recording: in order or again by offset, where it starts in the input,
  // the address of its buffer and its size.
  struct read_record {
    bool is_again;
    std::uint64_t offset;
    std::uintptr_t address;
    std::size_t size;
  };
  bool is_recording = false;
  std::vector<read_record> records;

  // Seen in place when is_mappable. Views are then clipped to windows of window_size bytes
  // (0: the whole input at once), each view's window copied into a buffer of its own that the
  // next view through it overwrites, so that a stale view shows wrong bytes. Pages are of
  // page_size bytes; a page is resident from its first view until it is released.
  bool is_mappable = false;
  std::size_t window_size = 0;
  std::size_t page_size = 4;
  // Once this many bytes have been viewed through the scan's window, every byte from
  // shrunk_size on reads as zero and the pages count as lost, as when a mapped file shrinks.
  std::size_t map_shrink_after = std::string::npos;
  // Views through any window, and pages released. The view with the number failing_view (from
  // 1) fails, as where no window can be mapped.
  int views_made = 0;
  int failing_view = 0;
  std::uint64_t pages_released = 0;
  std::size_t peak_resident_pages() const { return peak_resident_; }

  int reads_made() const { return reads_made_; }
  // How many bytes have been read in order.
  std::size_t position() const { return position_; }
  int reads_again_made() const { return reads_again_made_; }

  read_result read(std::span<char> into) override {
    ++reads_made_;
    record(false, position_, into);
    if (is_failing(reads_made_, failing_read))
      return {0, failure::read_failed};
    std::size_t count = std::min(into.size(), bytes_.size() - position_);
    if (!block_sizes.empty())
      count = std::min(count,
                       block_sizes[static_cast<std::size_t>(reads_made_ - 1) % block_sizes.size()]);
    std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += count;
    return {count};
  }

  bool is_seekable() const override { return is_seekable_; }

  read_result read_at(std::uint64_t offset, std::span<char> into) override {
    ++reads_again_made_;
    record(true, offset, into);
    if (!is_seekable_ || is_failing(reads_again_made_, failing_read_again))
      return {0, failure::read_failed};
    const std::size_t size = position_ >= shrink_after ? shrunk_size : bytes_.size();
    if (offset >= size)
      return {0};
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(into.size(), size - at);
    std::memcpy(into.data(), bytes_.data() + at, count);
    return {count};
  }

  bool is_unchanged() override { return !is_lost_ && position_ < change_after; }

  mapped_input* map(std::uint64_t start) override {
    if (!is_mappable || start >= bytes_.size())
      return nullptr;
    start_ = start;
    resident_.assign(bytes_.size() / page_size + 1, false);
    return this;
  }

  std::uint64_t size() const override { return bytes_.size() - start_; }

  failure view(view_window window, std::uint64_t offset, std::size_t count,
               std::span<const char>& bytes) override {
    ++views_made;
    assert(offset < size() && count > 0);
    if (views_made == failing_view) {
      bytes = {};
      return failure::out_of_memory;
    }
    const auto at = static_cast<std::size_t>(start_ + offset);
    std::size_t end = std::min(bytes_.size(), at + count);
    std::size_t first = 0;
    if (window_size != 0) {
      first = at / window_size * window_size;
      end = std::min(end, first + window_size);
    }
    if (window == view_window::scan)
      position_ = std::max(position_, end - static_cast<std::size_t>(start_));
    const bool is_shrunk = position_ >= map_shrink_after;
    for (std::size_t page = at / page_size; page * page_size < end; ++page)
      mark_resident(page);
    if (window_size == 0 && (!is_shrunk || end <= shrunk_size)) {
      bytes = {bytes_.data() + at, end - at};
      return failure::none;
    }
    // A window of its own, the bytes past a shrink as zeros.
    std::string& seen = windows_[static_cast<int>(window)];
    const std::size_t last =
        window_size == 0 ? bytes_.size() : std::min(bytes_.size(), first + window_size);
    seen.assign(bytes_, first, last - first);
    if (is_shrunk && last > shrunk_size) {
      is_lost_ = true;
      const std::size_t from = std::max(first, shrunk_size);
      std::fill(seen.begin() + static_cast<std::ptrdiff_t>(from - first), seen.end(), '\0');
    }
    bytes = {seen.data() + (at - first), end - at};
    return failure::none;
  }

  void prefetch(std::uint64_t first, std::uint64_t last) override {
    assert(first <= last && last <= size());
  }

  void release(std::uint64_t first, std::uint64_t last) override {
    assert(first <= last);
    const auto from = static_cast<std::size_t>(start_ + first);
    const auto to = std::min(bytes_.size(), static_cast<std::size_t>(start_ + last));
    for (std::size_t page = (from + page_size - 1) / page_size; (page + 1) * page_size <= to;
         ++page) {
      if (resident_[page]) {
        resident_[page] = false;
        --resident_count_;
        ++pages_released;
      }
    }
  }

  bool is_page_lost() const override { return is_lost_; }

 private:
  void mark_resident(std::size_t page) {
    if (page >= resident_.size() || resident_[page])
      return;
    resident_[page] = true;
    peak_resident_ = std::max(peak_resident_, ++resident_count_);
  }

  void record(bool is_again, std::uint64_t offset, std::span<char> into) {
    if (is_recording)
      records.push_back(
          {is_again, offset, reinterpret_cast<std::uintptr_t>(into.data()), into.size()});
  }

  bool is_failing(int read_number, int failing) const {
    if (failing == 0)
      return false;
    return read_number == failing || (is_failure_lasting && read_number > failing);
  }

  std::string bytes_;
  bool is_seekable_;
  std::size_t position_ = 0;
  int reads_made_ = 0;
  int reads_again_made_ = 0;

  std::uint64_t start_ = 0;
  std::string windows_[view_window_count];
  bool is_lost_ = false;
  std::vector<bool> resident_;
  std::size_t resident_count_ = 0;
  std::size_t peak_resident_ = 0;
};

}  // namespace extreme_rows::testing
