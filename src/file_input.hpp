// The input file, read as raw bytes on every platform.
#pragma once

#include <cstdint>
#include <span>

#include "byte_input.hpp"
#include "file_mapping.hpp"
#include "file_watch.hpp"
#include "scan_path.hpp"

namespace extreme_rows {

class file_input final : public byte_input {
 public:
  file_input() = default;
  ~file_input() override;

  // Opens `path` for reading. Returns false when it cannot be opened, and for a directory,
  // which can be opened on some systems but holds no bytes to read.
  bool open(const char* path);
  void close();

  read_result read(std::span<char> into) override;
  bool is_seekable() const override { return is_regular_; }
  read_result read_at(std::uint64_t offset, std::span<char> into) override;
  bool is_unchanged() override;
  // Not on Windows, where a page that cannot be read raises an exception that only structured
  // exception handling catches, which MinGW's compiler lacks: there the file is read.
  const file_mapping* map(std::uint64_t start, bool is_converted, mapping_choice choice) override;
  // How the last map chose to scan the file, and why.
  scan_path path() const { return path_; }

  // A time that the file system records, to the nanosecond where it keeps one that fine.
  struct time_stamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const time_stamp&) const = default;
  };

  // What tells one version of a regular file from another, as archivers tell that a file
  // changed as they read it: its size, its time of modification, which a program can set
  // back, and its time of change, which no call sets back.
  struct version {
    std::int64_t size = 0;
    time_stamp modified;
    time_stamp changed;
    bool operator==(const version&) const = default;
  };

  // Whether a change stamped at `now` or later could leave the time of change as it was at
  // `changed`: a file system stamps a change at the clock's last tick, in steps of its own (2 s
  // on FAT), so a change within the step of the last one moves no time at all.
  static bool is_changed_lately(const time_stamp& changed, const time_stamp& now);
  // Whether a watch stands beside the times of a file on a file system of `file_system_type`
  // (Linux's f_type; 0 where unknown): where the file was changed lately, and wherever this
  // system does not stamp the times or a call can set them back.
  static bool is_watch_needed(std::uint64_t file_system_type, bool is_changed_lately);
  // Whether a file of `size` bytes has fewer blocks of storage than its bytes need: the sign of
  // holes where the system cannot be asked where they are.
  static bool is_short_of_blocks(std::int64_t blocks, std::int64_t size);
  // Whether changes are watched beside the times: only where the file was changed lately.
  bool is_watched() const { return watch_.is_watching(); }

 private:
  scan_path choose_path(std::uint64_t start, bool is_converted, mapping_choice choice);
  void settle();
  long long read_next(char* into, std::size_t count);

  int descriptor_ = -1;
  std::uint64_t position_ = 0;  // of the next read in order, of a regular file
  bool is_regular_ = false;
  // A mapping would fill its holes, on tmpfs with memory of its own.
  bool has_holes_ = false;
  scan_path path_ = scan_path::unchosen;
  version opened_;
  file_watch watch_;
#ifndef _WIN32
  file_mapping mapping_;
#endif
};

}  // namespace extreme_rows
