// Leaves one half of a file in the system's cache and the other out: its pages dropped, the
// half read from the disk, and what read-ahead took past it dropped again. The benchmark's
// files cached in part.
//
//   cache_half FILE first|second
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const bool is_first = argc == 3 && std::strcmp(argv[2], "first") == 0;
  if (argc != 3 || (!is_first && std::strcmp(argv[2], "second") != 0)) {
    std::fputs("usage: cache_half FILE first|second\n", stderr);
    return 2;
  }
  const int descriptor = open(argv[1], O_RDONLY);
  const off_t size = descriptor < 0 ? -1 : lseek(descriptor, 0, SEEK_END);
  if (size < 0 || fdatasync(descriptor) != 0 ||
      posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  // The halves meet at a page boundary.
  const off_t half = size / 2 / 65536 * 65536;
  const off_t first = is_first ? 0 : half;
  const off_t end = is_first ? half : size;
  std::vector<char> buffer(65536);
  for (off_t at = first; at < end;) {
    const ssize_t got = pread(descriptor, buffer.data(), buffer.size(), at);
    if (got <= 0) {
      std::perror(argv[1]);
      return 1;
    }
    at += got;
  }
  const off_t other = is_first ? half : 0;
  const off_t other_length = is_first ? 0 : half;
  if (posix_fadvise(descriptor, other, other_length, POSIX_FADV_DONTNEED) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return close(descriptor) == 0 ? 0 : 1;
}
