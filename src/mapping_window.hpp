// A range of a file mapped for reading, whose pages, if they cannot be read, read as zeros
// instead of ending the program with SIGBUS. POSIX only.
#pragma once

#ifndef _WIN32

#include <cstddef>
#include <cstdint>

namespace extreme_rows {

// A page of a mapped file cannot be read when the file has shrunk under the mapping or the
// device fails: the system then raises SIGBUS at the access, whose default ends the program.
// While a window is mapped, the handler maps zeros over the rest of the window from the
// faulting page on and notes the loss; the access then goes on, and the scan, which asks
// is_page_lost after every block, stops with a read failure. There is one thread, so nothing
// else maps or unmaps meanwhile.
class mapping_window {
 public:
  mapping_window() = default;
  mapping_window(const mapping_window&) = delete;
  mapping_window& operator=(const mapping_window&) = delete;
  ~mapping_window() { unmap(); }

  // Maps `length` bytes of the file from `offset`, a multiple of the page size, in place of
  // what the window held. False when the system refuses; the window then holds nothing.
  bool map(int descriptor, std::uint64_t offset, std::size_t length);
  void unmap();

  bool is_mapped() const { return bytes_ != nullptr; }
  std::uint64_t offset() const { return offset_; }
  std::size_t length() const { return length_; }
  const char* bytes() const { return bytes_; }

  // Gives back the pages wholly inside [first, last), offsets in the file, that the window
  // holds.
  void release(std::uint64_t first, std::uint64_t last) const;
  // Maps at once the pages of [first, last) that the window holds.
  void prefetch(std::uint64_t first, std::uint64_t last) const;

  // The size of a page, which offsets of windows are multiples of.
  static std::size_t page_size();
  // Whether a page of any window could not be read since forget_lost_pages.
  static bool is_page_lost();
  static void forget_lost_pages();

 private:
  void advise(std::uint64_t first, std::uint64_t last, int advice, bool is_inward) const;

  char* bytes_ = nullptr;
  std::uint64_t offset_ = 0;
  std::size_t length_ = 0;
  int slot_ = -1;  // where the SIGBUS handler finds the window
};

}  // namespace extreme_rows

#endif
