// An input held in memory that hands out its bytes in chosen block sizes, and can fail a read
// or shrink, for tests of everything that reads; and that can be seen in place, as a regular
// file is, through a real mapping of a temporary file with its bytes (in memory on Linux).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_input.hpp"
#include "file_mapping.hpp"

#ifndef _WIN32
#include <unistd.h>

#include <cstdio>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace extreme_rows::testing {

class memory_input final : public byte_input {
 public:
  explicit memory_input(std::string bytes, bool is_seekable = true)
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

  // Counts as written to from now on, whatever has been read.
  bool is_written = false;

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

  bool is_unchanged() override { return !is_written && position_ < change_after; }

#ifndef _WIN32
  // Seen in place only where the settings say always, as the bytes of a temporary file: its
  // mapping holds them, and shrink_mapped_file cuts the file under it.
  const file_mapping* map(std::uint64_t start, bool is_converted, mapping_choice choice) override {
    // As a file: converted text, or nothing past the mark, is nothing to map.
    if (!is_seekable_ || is_converted || choice != mapping_choice::always || start >= bytes_.size())
      return nullptr;
#ifdef __linux__
    // A file in memory of its own, which costs far less to make than one on a disk, as the
    // fuzzer makes one for every input.
    const int made = ::memfd_create("liczby.txt", MFD_CLOEXEC);
    file_.reset(made >= 0 ? ::fdopen(made, "w+") : nullptr);
#else
    file_.reset(std::tmpfile());
#endif
    if (!file_)
      return nullptr;
    // Written a small page at a time, so that its pages are cached small, as a file written by
    // most programs is, and each is mapped at a fault of its own.
    constexpr std::size_t piece = 4096;
    for (std::size_t at = 0; at < bytes_.size(); at += piece) {
      const std::size_t count = std::min(piece, bytes_.size() - at);
      if (::write(::fileno(file_.get()), bytes_.data() + at, count) != static_cast<ssize_t>(count))
        return nullptr;
    }
    if (!mapping_.map(::fileno(file_.get()), bytes_.size(), start))
      return nullptr;
    mapping_.guard();
    return &mapping_;
  }

  // The file seen in place is cut to `size` bytes: the pages past it cannot be read.
  void shrink_mapped_file(std::size_t size) {
    assert(file_);
    if (::ftruncate(::fileno(file_.get()), static_cast<off_t>(size)) != 0)
      std::abort();
  }
  const file_mapping& mapping() const { return mapping_; }
#endif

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

#ifndef _WIN32
  struct file_close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // Declared before the mapping, so that the mapping goes first.
  std::unique_ptr<std::FILE, file_close> file_;
  file_mapping mapping_;
#endif
};

}  // namespace extreme_rows::testing
