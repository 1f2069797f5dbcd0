// Drops a file's pages from the system's cache, all or those of a range of bytes, so that the
// next read of them comes from the disk: the benchmark's cold runs and files cached in part.
//
//   drop_pages FILE [OFFSET LENGTH]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fputs("usage: drop_pages FILE [OFFSET LENGTH]\n", stderr);
    return 2;
  }
  // A length of 0 reaches to the end of the file.
  const off_t offset = argc == 4 ? std::strtoll(argv[2], nullptr, 10) : 0;
  const off_t length = argc == 4 ? std::strtoll(argv[3], nullptr, 10) : 0;
  const int descriptor = open(argv[1], O_RDONLY);
  if (descriptor < 0 || fdatasync(descriptor) != 0 ||
      posix_fadvise(descriptor, offset, length, POSIX_FADV_DONTNEED) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return close(descriptor) == 0 ? 0 : 1;
}
