// An input held in memory that hands out its bytes in chosen block sizes, and can fail a read
// or shrink, for tests of everything that reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "input_source.hpp"

namespace extreme_rows::testing {

class memory_source final : public input_source {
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

  int reads_made() const { return reads_made_; }
  // How many bytes have been read in order.
  std::size_t position() const { return position_; }
  int reads_again_made() const { return reads_again_made_; }

  read_result read(std::span<char> into) override {
    ++reads_made_;
    record(false, position_, into);
    if (is_failing(reads_made_, failing_read))
      return {0, true};
    std::size_t count = std::min(into.size(), bytes_.size() - position_);
    if (!block_sizes.empty())
      count = std::min(count,
                       block_sizes[static_cast<std::size_t>(reads_made_ - 1) % block_sizes.size()]);
    std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += count;
    return {count, false};
  }

  bool is_seekable() const override { return is_seekable_; }

  read_result read_at(std::uint64_t offset, std::span<char> into) override {
    ++reads_again_made_;
    record(true, offset, into);
    if (!is_seekable_ || is_failing(reads_again_made_, failing_read_again))
      return {0, true};
    const std::size_t size = position_ >= shrink_after ? shrunk_size : bytes_.size();
    if (offset >= size)
      return {0, false};
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(into.size(), size - at);
    std::memcpy(into.data(), bytes_.data() + at, count);
    return {count, false};
  }

  bool is_unchanged() override { return position_ < change_after; }

 private:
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
};

}  // namespace extreme_rows::testing
