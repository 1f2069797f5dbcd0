// No descriptor left for the test's own process while an object of this type lives: what a
// program meets at its per-process limit, for the calls that then fail. POSIX only.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace extreme_rows::testing {

class descriptors_used_up {
 public:
  // The limit becomes the lowest free descriptor, so that the next one that is made fails; or
  // `spared` above it, so that as many more can be made first.
  explicit descriptors_used_up(int spared = 0) {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    const int free = ::dup(0);
    ::close(free);
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(free) + static_cast<rlim_t>(spared);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  descriptors_used_up(const descriptors_used_up&) = delete;
  descriptors_used_up& operator=(const descriptors_used_up&) = delete;
  ~descriptors_used_up() { ::setrlimit(RLIMIT_NOFILE, &before_); }

 private:
  rlimit before_{};
};

}  // namespace extreme_rows::testing

#endif
