// Mapping the input file, whole or in windows that move with the views.
#include "file_mapping.hpp"

#ifndef _WIN32

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

namespace extreme_rows {
namespace {

// Windows are as large as the system gives, from this size down: large enough that a window
// moves seldom, small enough that three fit where the whole file does not.
constexpr std::size_t largest_window = std::size_t{64} * 1024 * 1024;
constexpr std::size_t smallest_window = std::size_t{64} * 1024;

}  // namespace

bool file_mapping::map(int descriptor, std::uint64_t file_size, std::uint64_t start) {
  unmap();
  if (file_size <= start)
    return false;
#if UINTPTR_MAX <= 0xFFFFFFFFU
  // A 32-bit program reads a file past 4 GiB: qemu-user, which runs such programs on 64-bit
  // machines (and containers of other architectures), maps the part of the file 4 GiB lower
  // for an offset past 4 GiB, which would rank the wrong bytes without a word.
  if (file_size > std::uint64_t{0xFFFFFFFFU})
    return false;
#endif
  mapping_window::forget_lost_pages();
  descriptor_ = descriptor;
  start_ = start;
  size_ = file_size - start;
  // The whole file at once where the address space allows, so that no view ever moves.
  is_whole_ = file_size <= std::numeric_limits<std::size_t>::max() &&
              windows_[0].map(descriptor, 0, static_cast<std::size_t>(file_size));
  if (is_whole_)
    return true;
  window_size_ = largest_window;
  return map_window(windows_[0], start_);
}

void file_mapping::unmap() {
  for (mapping_window& window : windows_)
    window.unmap();
  is_whole_ = false;
}

// Maps `window` over the page that holds `offset` and as far after it as the window size
// goes: smaller windows where the system refuses larger ones.
bool file_mapping::map_window(mapping_window& window, std::uint64_t offset) {
  const std::uint64_t file_size = start_ + size_;
  const std::uint64_t page = mapping_window::page_size();
  const std::uint64_t first = offset / page * page;
  for (; window_size_ >= smallest_window; window_size_ /= 2) {
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_size_, file_size - first));
    if (window.map(descriptor_, first, length))
      return true;
  }
  window_size_ = smallest_window;
  return false;
}

failure file_mapping::view(view_window window, std::uint64_t offset, std::size_t count,
                           std::span<const char>& bytes) {
  assert(offset < size_ && count > 0);
  const std::uint64_t at = start_ + offset;
  mapping_window& seen = windows_[is_whole_ ? 0 : static_cast<int>(window)];
  const bool is_inside =
      seen.is_mapped() && at >= seen.offset() && at - seen.offset() < seen.length();
  // No room in the address space for a window is no room in memory.
  if (!is_inside && (is_whole_ || !map_window(seen, at)))
    return failure::out_of_memory;
  const auto within = static_cast<std::size_t>(at - seen.offset());
  bytes = {seen.bytes() + within, std::min(count, seen.length() - within)};
  return failure::none;
}

void file_mapping::prefetch(std::uint64_t first, std::uint64_t last) {
  windows_[0].prefetch(start_ + first, start_ + last);
}

void file_mapping::release(std::uint64_t first, std::uint64_t last) {
  for (const mapping_window& window : windows_)
    window.release(start_ + first, start_ + last);
}

}  // namespace extreme_rows

#endif
