// Which pages of a range of this process's memory are mapped now, from /proc/self/pagemap:
// what a mapped file costs in memory, and where the system was asked to map pages ahead.
// Linux only.
#pragma once

#ifdef __linux__

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace extreme_rows::testing {

constexpr std::uintptr_t small_page = 4096;

// For each page of [first, first + length): whether it is mapped. Empty when pagemap cannot be
// read.
inline std::vector<bool> mapped_pages(const char* first, std::size_t length) {
  const auto from = reinterpret_cast<std::uintptr_t>(first) / small_page;
  const auto to = (reinterpret_cast<std::uintptr_t>(first) + length + small_page - 1) / small_page;
  std::vector<std::uint64_t> entries(to - from);
  const int descriptor = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return {};
  const auto size = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
  const bool is_read = ::pread(descriptor, entries.data(), static_cast<std::size_t>(size),
                               static_cast<off_t>(from * sizeof(std::uint64_t))) == size;
  ::close(descriptor);
  if (!is_read)
    return {};
  std::vector<bool> mapped;
  mapped.reserve(entries.size());
  for (const std::uint64_t entry : entries)
    mapped.push_back((entry >> 63) != 0);
  return mapped;
}

inline std::size_t count_mapped(const std::vector<bool>& pages) {
  std::size_t count = 0;
  for (const bool page : pages)
    count += page ? 1 : 0;
  return count;
}

// The sum of the fields named in `fields` ("NAME:   N kB") of the mapping that holds `address`,
// in /proc/self/smaps; -1 when it cannot be read or names none of them.
inline long smaps_kib_at(const void* address, std::initializer_list<std::string_view> fields) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool is_inside = false;
  long kib = -1;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> first >> dash >> last && dash == '-') {
      if (is_inside)
        break;
      is_inside = at >= first && at < last;
      continue;
    }
    const std::string_view name = std::string_view(line).substr(0, line.find(':'));
    if (is_inside && std::find(fields.begin(), fields.end(), name) != fields.end())
      kib = std::max(kib, 0L) + std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return kib;
}

// The kibibytes of large pages that back the mapping holding `address` (AnonHugePages).
inline long large_page_kib_at(const void* address) {
  return smaps_kib_at(address, {"AnonHugePages"});
}

// The kibibytes of a file's large pages that the mapping holding `address` has mapped.
inline long file_large_page_kib_at(const void* address) {
  return smaps_kib_at(address, {"FilePmdMapped", "ShmemPmdMapped"});
}

// Whether the system makes large pages where a program asks for them (MADV_HUGEPAGE).
inline bool are_large_pages_made() {
  std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(policy, text);
  return !text.empty() && text.find("[never]") == std::string::npos;
}

}  // namespace extreme_rows::testing

#endif
