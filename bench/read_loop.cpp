// A plain loop of 256 KiB reads of a file, with the buffer and the file offset placed where the
// command line says: how much the kernel's copy cares where a read lands on this processor.
//
//   read_loop BUFFER_OFFSET FILE_OFFSET FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: read_loop BUFFER_OFFSET FILE_OFFSET FILE\n", stderr);
    return 2;
  }
  constexpr std::size_t block = std::size_t{256} * 1024;
  constexpr std::size_t page = 4096;
  const auto buffer_offset = std::strtoul(argv[1], nullptr, 10);
  const auto file_offset = std::strtol(argv[2], nullptr, 10);
  // A page-aligned place in a buffer with a page to spare.
  std::vector<char> storage(block + 2 * page);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
  char* const buffer = storage.data() + (page - address % page) % page;
  const int file = ::open(argv[3], O_RDONLY);
  if (file < 0 || ::lseek(file, file_offset, SEEK_SET) < 0) {
    std::perror(argv[3]);
    return 1;
  }
  for (;;) {
    const ssize_t got = ::read(file, buffer + buffer_offset, block);
    if (got < 0) {
      std::perror("read");
      return 1;
    }
    if (got == 0)
      break;
  }
  ::close(file);
  return 0;
}
