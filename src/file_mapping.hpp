// A regular file mapped whole for reading, to be scanned in place; and whether that is faster
// than reading it. POSIX only.
#pragma once

#ifndef _WIN32

#include <cstddef>
#include <cstdint>
#include <span>

#include "scan_path.hpp"

namespace extreme_rows {

class file_mapping {
 public:
  file_mapping() = default;
  file_mapping(const file_mapping&) = delete;
  file_mapping& operator=(const file_mapping&) = delete;
  ~file_mapping() { unmap(); }

  // Maps the whole file of `descriptor`, `file_size` bytes long, its text starting at `start`,
  // which is below `file_size`. False when the system refuses (no address space for all of it,
  // as in a 32-bit program or under a limit): the file is then read.
  bool map(int descriptor, std::uint64_t file_size, std::uint64_t start);
  // Guards the mapping against pages that cannot be read, once it is to be scanned: asking how
  // its pages are cached reads none of them.
  void guard();
  void unmap();
  bool is_mapped() const { return bytes_ != nullptr; }

  // How the file is scanned faster, in place or read, for how the page cache holds it: in place
  // where it is all cached and, but for a short file, in large pages (see file_mapping.cpp).
  // Asked of pages of the file, which may be mapped for it.
  scan_path faster_path() const;

  // The text, from `start` to the end of the file.
  std::span<const char> text() const { return {bytes_ + start_, size_ - start_}; }

  // Maps at once the pages of [first, last) of the text.
  void populate(std::uint64_t first, std::uint64_t last) const;
  // Gives back the pages wholly inside [first, last) of the text: they no longer count as the
  // program's memory, and are read again from the file if seen again.
  void release(std::uint64_t first, std::uint64_t last) const;

  // True once a page could not be read (the file shrank under the mapping, or the device
  // failed): its bytes were seen as zeros. Cheap enough to ask after every block.
  bool is_page_lost() const;

 private:
  void advise(std::uint64_t first, std::uint64_t last, int advice, bool is_inward) const;
  std::size_t cached_pages(std::size_t first, std::size_t length) const;
  bool is_cached(std::size_t first, std::size_t length) const;
  // How many of the samples of the bits set in `which` are in large pages.
  std::uint64_t large_pages_among(std::uint64_t which) const;
  // Whether the system reads this file in from the disk in large pages where a fault asks for
  // them.
  bool is_brought_in_large_pages() const;
  std::size_t sample(std::uint64_t i) const;

  char* bytes_ = nullptr;
  int descriptor_ = -1;  // the file's, owned by whoever opened it
  std::size_t size_ = 0;
  std::size_t start_ = 0;
  bool is_guarded_ = false;
};

}  // namespace extreme_rows

#endif
