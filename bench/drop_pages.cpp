// Drops a file's pages from the system's cache, so that the next read of it comes from the
// disk: the benchmark's cold runs.
//
//   drop_pages FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: drop_pages FILE\n", stderr);
    return 2;
  }
  const int descriptor = open(argv[1], O_RDONLY);
  if (descriptor < 0 || fdatasync(descriptor) != 0 ||
      posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return close(descriptor) == 0 ? 0 : 1;
}
