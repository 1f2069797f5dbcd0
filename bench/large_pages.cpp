// How much of a file the page cache holds in large pages: the file mapped whole, every page of
// it mapped at once, and the share that the system maps in large pages (FilePmdMapped and
// ShmemPmdMapped of /proc/self/smaps_rollup), in per cent. Linux only. The benchmark prints
// it, so that a reader knows which state of the page cache the machine gives its users.
//
//   large_pages FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long long field_kib(const std::string& text, const char* name) {
  const std::size_t at = text.find(name);
  return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + std::strlen(name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: large_pages FILE\n", stderr);
    return 2;
  }
  const int descriptor = open(argv[1], O_RDONLY);
  struct stat status = {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || status.st_size == 0)
    return 1;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (bytes == MAP_FAILED || madvise(bytes, size, MADV_POPULATE_READ) != 0)
    return 1;
  std::ifstream summary("/proc/self/smaps_rollup");
  const std::string text((std::istreambuf_iterator<char>(summary)),
                         std::istreambuf_iterator<char>());
  const long long large = field_kib(text, "FilePmdMapped:") + field_kib(text, "ShmemPmdMapped:");
  std::printf("%.0f\n", 100.0 * static_cast<double>(large) * 1024 / static_cast<double>(size));
  return 0;
}
