// How a file is held in the page cache: the share of it that is cached, and of that, the share
// in folios of each size (2 MiB ones are the large pages that the program can map whole). Only
// cached pages are mapped, so that asking reads nothing in. Folio sizes come from
// /proc/kpageflags, which only root can read; elsewhere the share mapped in large pages is
// printed instead. Linux only. The benchmark prints it beside each state of a file.
//
//   page_sizes FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

long long field_kib(const std::string& text, const char* name) {
  const std::size_t at = text.find(name);
  return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + std::strlen(name));
}

double share(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0; }

// The frame of each mapped page from /proc/self/pagemap (bits 0-54; zero without root).
std::vector<std::uint64_t> frames(const char* bytes, std::size_t pages, std::size_t page) {
  std::vector<std::uint64_t> entries(pages, 0);
  const int map = open("/proc/self/pagemap", O_RDONLY);
  if (map < 0)
    return entries;
  const auto first = reinterpret_cast<std::uintptr_t>(bytes) / page;
  const auto want = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
  if (pread(map, entries.data(), static_cast<std::size_t>(want),
            static_cast<off_t>(first * sizeof(std::uint64_t))) != want)
    entries.assign(pages, 0);
  close(map);
  for (std::uint64_t& entry : entries)
    entry = (entry >> 63) != 0 ? entry & ((std::uint64_t{1} << 55) - 1) : 0;
  return entries;
}

// The flags of the page in `frame` (/proc/kpageflags); false where they cannot be read.
bool page_flags(int flags_file, std::uint64_t frame, std::uint64_t& flags) {
  return frame != 0 && pread(flags_file, &flags, sizeof flags,
                             static_cast<off_t>(frame * sizeof flags)) == sizeof flags;
}

bool is_compound(std::uint64_t flags) { return (flags >> 15 & 3) != 0; }  // head or tail
bool is_tail(std::uint64_t flags) { return (flags >> 16 & 1) != 0; }

// Bytes of the file in folios of each size, from each mapped page's flags: a folio is a head
// page and the tail pages after it, or a page of neither. False without root.
bool folio_sizes(const char* bytes, std::size_t pages, std::size_t page,
                 std::map<std::uint64_t, std::uint64_t>& bytes_in) {
  const std::vector<std::uint64_t> frame = frames(bytes, pages, page);
  const int flags_file = open("/proc/kpageflags", O_RDONLY);
  if (flags_file < 0)
    return false;
  bool is_known = false;
  for (std::size_t i = 0; i < pages;) {
    std::uint64_t flags = 0;
    if (!page_flags(flags_file, frame[i], flags)) {
      ++i;
      continue;
    }
    is_known = true;
    std::size_t end = i + 1;
    std::uint64_t next = 0;
    // A tail whose head lies before the file's first page counts from here.
    while (is_compound(flags) && end < pages && frame[end] == frame[i] + (end - i) &&
           page_flags(flags_file, frame[end], next) && is_tail(next))
      ++end;
    bytes_in[(end - i) * page] += (end - i) * page;
    i = end;
  }
  close(flags_file);
  return is_known;
}

std::string size_name(std::uint64_t bytes) {
  return bytes >= std::uint64_t{1024} * 1024 ? std::to_string(bytes / 1024 / 1024) + " MiB"
                                             : std::to_string(bytes / 1024) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: page_sizes FILE\n", stderr);
    return 2;
  }
  const int descriptor = open(argv[1], O_RDONLY);
  struct stat status = {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || status.st_size == 0)
    return 1;
  const auto size = static_cast<std::size_t>(status.st_size);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (size + page - 1) / page;
  char* bytes = static_cast<char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0));
  if (bytes == MAP_FAILED)
    return 1;
  std::vector<unsigned char> cached(pages, 0);
  if (mincore(bytes, size, cached.data()) != 0)
    return 1;
  std::size_t cached_pages = 0;
  // Each run of cached pages mapped at once; a page that the system drops meanwhile is read in.
  for (std::size_t i = 0; i < pages;) {
    if ((cached[i] & 1) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < pages && (cached[end] & 1) != 0)
      ++end;
    (void)madvise(bytes + i * page, (end - i) * page, MADV_POPULATE_READ);
    cached_pages += end - i;
    i = end;
  }
  const auto cached_bytes = static_cast<double>(cached_pages * page);
  std::printf("cached %.0f %%", share(cached_bytes, static_cast<double>(pages * page)));
  std::map<std::uint64_t, std::uint64_t> bytes_in;
  if (cached_pages != 0 && folio_sizes(bytes, pages, page, bytes_in)) {
    const char* separator = ": folios of ";
    for (const auto& [folio, in] : bytes_in) {
      std::printf("%s%s %.0f %%", separator, size_name(folio).c_str(),
                  share(static_cast<double>(in), cached_bytes));
      separator = ", ";
    }
  } else if (cached_pages != 0) {
    std::ifstream summary("/proc/self/smaps_rollup");
    const std::string text((std::istreambuf_iterator<char>(summary)),
                           std::istreambuf_iterator<char>());
    const long long large = field_kib(text, "FilePmdMapped:") + field_kib(text, "ShmemPmdMapped:");
    std::printf(", in large pages %.0f %%", share(static_cast<double>(large) * 1024, cached_bytes));
  }
  std::printf("\n");
  return 0;
}
