// Watching the input file with inotify.
#include "file_watch.hpp"

#ifdef __linux__
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#endif

namespace extreme_rows {

#ifdef __linux__

void file_watch::start(const char* path, std::uint64_t device, std::uint64_t inode) {
  stop();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0)
    return;
  // The program's own reads and its close are events too (IN_ACCESS, IN_CLOSE_NOWRITE), but
  // not of these kinds.
  constexpr std::uint32_t changes = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
  const bool is_watched = ::inotify_add_watch(watch, path, changes) >= 0;
  // Whether or not a watch could be had, the name must still be the file opened.
  struct stat named;
  is_changed_ = ::stat(path, &named) != 0 ||
                std::pair<std::uint64_t, std::uint64_t>(named.st_dev, named.st_ino) !=
                    std::pair(device, inode);
  if (!is_watched) {
    ::close(watch);
    return;
  }
  watch_ = watch;
}

void file_watch::stop() {
  if (watch_ >= 0)
    ::close(watch_);
  watch_ = -1;
  is_changed_ = false;
}

// Any event is a change, an overflow of the queue too; none waiting reads as EAGAIN.
bool file_watch::is_quiet() {
  if (watch_ >= 0 && !is_changed_) {
    alignas(struct inotify_event) char events[sizeof(struct inotify_event) + 256];
    is_changed_ = ::read(watch_, events, sizeof events) > 0;
  }
  return !is_changed_;
}

#else

void file_watch::start(const char* /*path*/, std::uint64_t /*device*/, std::uint64_t /*inode*/) {}
void file_watch::stop() {}
bool file_watch::is_quiet() { return true; }

#endif

}  // namespace extreme_rows
