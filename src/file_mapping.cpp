// Mapping the input file whole, and asking the system how its pages are cached.
#include "file_mapping.hpp"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "bus_error_guard.hpp"

namespace extreme_rows {
namespace {

// The size of the large pages that a file can be mapped in, a PMD's on x86-64 and 64-bit ARM.
constexpr std::uint64_t large_page = std::uint64_t{2} * 1024 * 1024;
// How many of them are spread across the file from its start, to be asked about.
constexpr std::uint64_t samples = 8;

// POSIX gives the page size always.
std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

#ifdef __linux__
// The bytes of files that this process has mapped in large pages, from the lines of the page
// cache's and tmpfs's (FilePmdMapped, ShmemPmdMapped: "NAME:   N kB"); 0 where the summary
// cannot be read, as where /proc is not mounted.
std::uint64_t large_pages_mapped() {
  const int descriptor = ::open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return 0;
  // The whole summary is about 1 KiB; NUL-terminated for strtoull.
  char text[4096];
  const ssize_t got = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  const std::string_view summary(text, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  text[summary.size()] = '\0';
  constexpr std::string_view name = "PmdMapped:";
  std::uint64_t kib = 0;
  for (std::size_t at = summary.find(name); at != std::string_view::npos;
       at = summary.find(name, at + name.size()))
    kib += std::strtoull(text + at + name.size(), nullptr, 10);
  return kib * 1024;
}
#endif

}  // namespace

bool file_mapping::map(int descriptor, std::uint64_t file_size, std::uint64_t start) {
  unmap();
  assert(start < file_size);
#if SIZE_MAX < UINT64_MAX
  // A 32-bit program cannot map a file past its address space: it reads it.
  if (file_size > std::numeric_limits<std::size_t>::max())
    return false;
#endif
  const auto size = static_cast<std::size_t>(file_size);
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (bytes == MAP_FAILED)
    return false;
  bytes_ = static_cast<char*>(bytes);
  descriptor_ = descriptor;
  size_ = size;
  start_ = static_cast<std::size_t>(start);
  return true;
}

void file_mapping::guard() {
  assert(bytes_ != nullptr);
  guard_range(bytes_, size_);
  is_guarded_ = true;
}

void file_mapping::unmap() {
  if (bytes_ == nullptr)
    return;
  if (is_guarded_)
    unguard_range();
  is_guarded_ = false;
  // Nothing was written, so unmapping cannot lose data, and its result has no use.
  (void)::munmap(bytes_, size_);
  bytes_ = nullptr;
  descriptor_ = -1;
  size_ = 0;
  start_ = 0;
}

// The handler guards one range, which is this mapping while it is mapped.
bool file_mapping::is_page_lost() const {
  assert(bytes_ != nullptr);
  return extreme_rows::is_page_lost();
}

// A short file that is cached is seen in place in small pages too: the system maps them 16 at
// a fault, fewer faults than a read buffer's first touch takes, and none is given back. From
// 32 MiB on, in 4 KiB pages each page costs a fault and an entry of the address cache, more
// than the kernel's copy of it into a buffer: a long file is seen in place where the samples
// that are cached are in large pages, at least half of them. The rest of it, not cached, then comes
// in by the mapping's faults, which read ahead in the same large pages on a system that caches the
// file so. Of a file of which nothing is cached, the system is asked how it reads one in.
scan_path file_mapping::faster_path() const {
  assert(bytes_ != nullptr);
  if (size_ < samples * large_page)
    return is_cached(0, size_) ? scan_path::in_place_cached : scan_path::read_not_cached;
  // The first sample is not asked: a file read back from the disk is cached small in its
  // first tens of MiB (the read-ahead's first steps) and large after, and is still faster in
  // place.
  std::uint64_t cached = 0;
  for (std::uint64_t i = 1; i < samples; ++i) {
    if (is_cached(sample(i), page_size()))
      cached |= std::uint64_t{1} << i;
  }
  if (cached == 0)
    return is_brought_in_large_pages() ? scan_path::in_place_brought_in_large
                                       : scan_path::read_not_cached;
  // At least half, since where the system began to read a part of the file in, its read-ahead
  // took small steps first, and a sample can fall there.
  const auto count = static_cast<std::uint64_t>(std::popcount(cached));
  if (2 * large_pages_among(cached) < count)
    return scan_path::read_small_pages;
  constexpr std::uint64_t all_but_the_first = (std::uint64_t{1} << samples) - 2;
  return cached == all_but_the_first ? scan_path::in_place_large_pages
                                     : scan_path::in_place_large_in_part;
}

// The first small page of large page i of `samples`, spread from the start of the file.
std::size_t file_mapping::sample(std::uint64_t i) const {
  return static_cast<std::size_t>(size_ / large_page * i / samples * large_page);
}

// How many pages of [first, first + length) are in the page cache, asked before any of them is
// mapped, since mincore counts mapped pages as cached. It fails only for a range that is not
// mapped, and then leaves the pages counted as not cached.
std::size_t file_mapping::cached_pages(std::size_t first, std::size_t length) const {
  const std::size_t page = page_size();
  // A range of at most 32 MiB of 4 KiB pages, or more of larger ones.
  constexpr std::size_t most_pages = 8192;
  unsigned char pages[most_pages];
  const std::size_t count = (length + page - 1) / page;
  assert(first % page == 0 && count <= most_pages);
  std::fill_n(pages, count, 0);
#ifdef __APPLE__
  // macOS takes the vector as char.
  (void)::mincore(bytes_ + first, length, reinterpret_cast<char*>(pages));
#else
  (void)::mincore(bytes_ + first, length, pages);
#endif
  return static_cast<std::size_t>(
      std::count_if(pages, pages + count, [](unsigned char state) { return (state & 1) != 0; }));
}

bool file_mapping::is_cached(std::size_t first, std::size_t length) const {
  return cached_pages(first, length) == (length + page_size() - 1) / page_size();
}

std::uint64_t file_mapping::large_pages_among(std::uint64_t which) const {
#if defined(__linux__) && defined(MADV_POPULATE_READ)
  const std::size_t small_page = page_size();
  // One small page of each sample is mapped: the whole large page comes with it where it is one,
  // and the process's count of them grows by one. A page that cannot be mapped (the file shrank
  // since) is not counted.
  const std::uint64_t before = large_pages_mapped();
  for (std::uint64_t i = 0; i < samples; ++i) {
    if ((which >> i & 1) != 0)
      (void)::madvise(bytes_ + sample(i), small_page, MADV_POPULATE_READ);
  }
  const std::uint64_t after = large_pages_mapped();
  // Unmapped again, whole, until the scan comes to them, so that the look costs no memory: the
  // page cache keeps them, and a large page comes back at one fault. (Part of one would split
  // it and leave the rest mapped in small pages.) Only a hint. Each lies within the file.
  for (std::uint64_t i = 0; i < samples; ++i) {
    if ((which >> i & 1) == 0)
      continue;
    assert(sample(i) + large_page <= size_);
    (void)::madvise(bytes_ + sample(i), large_page, MADV_DONTNEED);
  }
  return after > before ? (after - before) / large_page : 0;
#else
  // Where the system cannot tell, its file systems cache in small pages.
  (void)which;
  return 0;
#endif
}

// The middle sample's large page is asked for at a fault, as the system would read it in for a
// mapping that wants large pages, only where nothing near it is cached; then its pages are
// dropped from the cache again, with what the system read ahead of them, so that the file is
// left as cold as it was: pages left cached there make the system's read-ahead for the scan
// start again in small pages after them (figures in bench/README.md).
bool file_mapping::is_brought_in_large_pages() const {
#if defined(__linux__) && defined(MADV_POPULATE_READ) && defined(MADV_HUGEPAGE) && \
    defined(POSIX_FADV_DONTNEED)
  // The system reads one large page at such a fault in a range marked random, two elsewhere.
  constexpr std::size_t read_in = 2 * large_page;
  const std::size_t first = sample(samples / 2);
  assert(first + read_in <= size_);
  if (cached_pages(first, read_in) != 0)
    return false;
  char* const page = bytes_ + first;
  const std::uint64_t before = large_pages_mapped();
  // Asked of this large page alone, marked random so that no more is read in. The random mark is
  // taken back after; the large-page one stays, since the only way back (MADV_NOHUGEPAGE) would
  // forbid the scan a large mapping there.
  (void)::madvise(page, large_page, MADV_HUGEPAGE);
  (void)::madvise(page, large_page, MADV_RANDOM);
  (void)::madvise(page, page_size(), MADV_POPULATE_READ);
  const bool is_large = large_pages_mapped() >= before + large_page;
  (void)::madvise(page, large_page, MADV_DONTNEED);
  (void)::madvise(page, large_page, MADV_NORMAL);
  // Only a hint: pages left cached cost the scan a little time, and read the same.
  (void)::posix_fadvise(descriptor_, static_cast<off_t>(first), static_cast<off_t>(read_in),
                        POSIX_FADV_DONTNEED);
  return is_large;
#else
  return false;
#endif
}

void file_mapping::populate(std::uint64_t first, std::uint64_t last) const {
#ifdef MADV_POPULATE_READ
  advise(first, last, MADV_POPULATE_READ, false);
#else
  // Only a hint: pages that are not mapped at once are mapped when first touched.
  (void)first;
  (void)last;
#endif
}

void file_mapping::release(std::uint64_t first, std::uint64_t last) const {
  advise(first, last, MADV_DONTNEED, true);
}

// Both are hints only: pages that stay count as memory and read the same, and pages that are
// not mapped at once are mapped when first touched. Only whole pages are given back, where
// `is_inward`, so that a page shared with bytes still wanted stays.
void file_mapping::advise(std::uint64_t first, std::uint64_t last, int advice,
                          bool is_inward) const {
  assert(bytes_ != nullptr && first <= last && last <= size_ - start_);
  const std::uint64_t page = page_size();
  first += start_;
  last += start_;
  first = (is_inward ? first + page - 1 : first) / page * page;
  if (is_inward)
    last = last / page * page;
  if (first >= last)
    return;
  (void)::madvise(bytes_ + first, static_cast<std::size_t>(last - first), advice);
}

}  // namespace extreme_rows

#endif
