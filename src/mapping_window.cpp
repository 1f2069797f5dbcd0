// Mapping windows of the input file, and the SIGBUS handler that turns a page that cannot be
// read into zeros and a note of the loss.
#include "mapping_window.hpp"

#ifndef _WIN32

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <csignal>
#include <limits>

namespace extreme_rows {
namespace {

// The windows that the handler may find an address in: as many as the input has views.
constexpr int window_slots = 3;

// What the handler reads: lock-free atomics and plain flags only, which a signal handler may
// touch. Constant-initialized, so there is nothing to construct before main.
struct window_range {
  std::atomic<std::uintptr_t> first{0};
  std::atomic<std::uintptr_t> last{0};
};
window_range slots[window_slots];
std::atomic<bool> is_lost{false};
std::atomic<std::uintptr_t> page_mask{0};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previous_action;
bool is_installed = false;

void on_bus_error(int /*signal*/, siginfo_t* info, void* /*context*/) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const window_range& slot : slots) {
    const std::uintptr_t first = slot.first.load();
    const std::uintptr_t last = slot.last.load();
    if (at < first || at >= last)
      continue;
    // Zeros over the rest of the window, so that neither this access nor a later one in the
    // window faults again. mmap is a plain system call; the one thread is here.
    const std::uintptr_t page = at & page_mask.load();
    void* zeros = ::mmap(reinterpret_cast<void*>(page), last - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      is_lost.store(true);
      return;
    }
    break;
  }
  // Not a window's, or no zeros: the access faults again under the action that was there
  // before, as if this handler had never been.
  ::sigaction(SIGBUS, &previous_action, nullptr);
}

bool install_handler() {
  if (is_installed)
    return true;
  page_mask.store(~(static_cast<std::uintptr_t>(mapping_window::page_size()) - 1));
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  is_installed = ::sigaction(SIGBUS, &action, &previous_action) == 0;
  return is_installed;
}

}  // namespace

std::size_t mapping_window::page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

bool mapping_window::is_page_lost() { return is_lost.load(); }

void mapping_window::forget_lost_pages() { is_lost.store(false); }

bool mapping_window::map(int descriptor, std::uint64_t offset, std::size_t length) {
  unmap();
  assert(length > 0 && offset % page_size() == 0);
  if (!install_handler())
    return false;
  // There are as many slots as views, and file offsets fit in off_t, which is 64 bits wide.
  int slot = 0;
  while (slots[slot].last.load() != 0) {
    ++slot;
    assert(slot < window_slots);
  }
  assert(offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()));
  void* bytes =
      ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, static_cast<off_t>(offset));
  if (bytes == MAP_FAILED)
    return false;
#ifdef MADV_HUGEPAGE
  // Where the file's cached pages are large, each is then mapped at once, not 4 KiB at a time.
  (void)::madvise(bytes, length, MADV_HUGEPAGE);
#endif
  bytes_ = static_cast<char*>(bytes);
  offset_ = offset;
  length_ = length;
  slot_ = slot;
  slots[slot].first.store(reinterpret_cast<std::uintptr_t>(bytes_));
  slots[slot].last.store(reinterpret_cast<std::uintptr_t>(bytes_) + length_);
  return true;
}

void mapping_window::unmap() {
  if (bytes_ == nullptr)
    return;
  // Out of the handler's sight before the pages go, so that it never maps over another's.
  slots[slot_].last.store(0);
  slots[slot_].first.store(0);
  // Nothing was written, so unmapping cannot lose data, and its result has no use.
  (void)::munmap(bytes_, length_);
  bytes_ = nullptr;
  length_ = 0;
  slot_ = -1;
}

// Both are hints only: pages that stay count as memory and read the same, and pages that are
// not mapped at once are mapped when first touched.
void mapping_window::release(std::uint64_t first, std::uint64_t last) const {
  advise(first, last, MADV_DONTNEED, true);
}

void mapping_window::prefetch(std::uint64_t first, std::uint64_t last) const {
#ifdef MADV_POPULATE_READ
  advise(first, last, MADV_POPULATE_READ, false);
#else
  (void)first;
  (void)last;
#endif
}

// The advice for the part of [first, last) that the window holds: its whole pages only, where
// `is_inward`, so that a page shared with bytes still wanted stays.
void mapping_window::advise(std::uint64_t first, std::uint64_t last, int advice,
                            bool is_inward) const {
  if (bytes_ == nullptr)
    return;
  const std::uint64_t page = page_size();
  first = std::max(first, offset_);
  last = std::min(last, offset_ + length_);
  first = (is_inward ? first + page - 1 : first) / page * page;
  if (is_inward)
    last = last / page * page;
  if (first >= last)
    return;
  (void)::madvise(bytes_ + (first - offset_), static_cast<std::size_t>(last - first), advice);
}

}  // namespace extreme_rows

#endif
