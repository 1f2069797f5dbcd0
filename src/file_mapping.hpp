// A regular file seen in place: mapped whole where the address space allows, else through a
// window for the scan and one for each extreme. POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "input_source.hpp"
#include "mapped_input.hpp"
#include "mapping_window.hpp"

#ifndef _WIN32

namespace extreme_rows {

class file_mapping final : public mapped_input {
 public:
  // `file` is the open file whose changes is_unchanged asks about.
  explicit file_mapping(input_source& file) : file_(file) {}

  // Maps the bytes of the file of `descriptor`, `file_size` bytes long, from `start` on.
  // False when there are none (a file that fstat calls empty may still have bytes, as those of
  // /proc do), or the system refuses to map the file at all.
  bool map(int descriptor, std::uint64_t file_size, std::uint64_t start);
  void unmap();

  std::uint64_t size() const override { return size_; }
  [[nodiscard]] failure view(view_window window, std::uint64_t offset, std::size_t count,
                             std::span<const char>& bytes) override;
  void prefetch(std::uint64_t first, std::uint64_t last) override;
  void release(std::uint64_t first, std::uint64_t last) override;
  bool is_page_lost() const override { return mapping_window::is_page_lost(); }
  bool is_unchanged() override { return !is_page_lost() && file_.is_unchanged(); }

 private:
  bool map_window(mapping_window& window, std::uint64_t offset);

  input_source& file_;
  int descriptor_ = -1;
  // The text starts at start_ of the file and holds size_ bytes.
  std::uint64_t start_ = 0;
  std::uint64_t size_ = 0;
  // The whole file in windows_[0], or one window for each view_window.
  mapping_window windows_[view_window_count];
  bool is_whole_ = false;
  std::size_t window_size_ = 0;
};

}  // namespace extreme_rows

#endif
