// The bytes of a regular file seen in place, through a mapping of it, instead of copied out by
// reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "failure.hpp"

namespace extreme_rows {

// Where a view of the bytes is wanted: the scan's, or one of the two extremes'. Where the whole
// file cannot be mapped at once (a 32-bit program, a limit of address space), each has a window
// of its own, so that comparing a token with an extreme does not move the scan's.
enum class view_window { scan, smallest, largest };
constexpr int view_window_count = 3;

class mapped_input {
 public:
  mapped_input() = default;
  mapped_input(const mapped_input&) = delete;
  mapped_input& operator=(const mapped_input&) = delete;
  virtual ~mapped_input() = default;

  // How many bytes there are, from the first byte of the text.
  virtual std::uint64_t size() const = 0;

  // The bytes from `offset`, which is below size(), in place: as many as lie together in the
  // window, at least one and at most `count`. A view stays valid until the next view through
  // the same window. out_of_memory when no window can be mapped.
  [[nodiscard]] virtual failure view(view_window window, std::uint64_t offset, std::size_t count,
                                     std::span<const char>& bytes) = 0;

  // The bytes of [first, last) will be viewed soon through the scan's window: the system may
  // map their pages at once rather than a few at a time as they are first touched.
  virtual void prefetch(std::uint64_t first, std::uint64_t last) = 0;

  // The pages wholly inside [first, last) are given back: they no longer count as the
  // program's memory, and are read again from the file if viewed again.
  virtual void release(std::uint64_t first, std::uint64_t last) = 0;

  // True once a page could not be read (the file shrank under the mapping, or the device
  // failed): its bytes were seen as zeros. Cheap enough to ask after every block.
  virtual bool is_page_lost() const = 0;

  // False when a page was lost, or when the file has been written to since it was opened, as
  // for a file that is read.
  virtual bool is_unchanged() = 0;
};

}  // namespace extreme_rows
