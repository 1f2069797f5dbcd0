// A watch on the input file for changes made while it is read, beside the check of its size
// and times: on file systems that stamp a change at the clock's tick, a write within a tick of
// the last change before the open moves no time at all. Linux only (inotify); elsewhere, and
// where the per-user limit leaves no watch to be had, the times alone tell.
#pragma once

#include <cstdint>

namespace extreme_rows {

class file_watch {
 public:
  file_watch() = default;
  file_watch(const file_watch&) = delete;
  file_watch& operator=(const file_watch&) = delete;
  ~file_watch() { stop(); }

  // Watches the file that `path` names for a write, a truncation, a change of its attributes,
  // a rename or a removal of it; `device` and `inode` are those of that file, as it was opened:
  // where the path names another file, or none, by the time the watch is set, the file was
  // renamed or removed since it was opened, which is seen as a change.
  void start(const char* path, std::uint64_t device, std::uint64_t inode);
  void stop();

  // False once a change has been seen since start.
  bool is_quiet();
  bool is_watching() const { return watch_ >= 0; }

 private:
  int watch_ = -1;
  bool is_changed_ = false;
};

}  // namespace extreme_rows
