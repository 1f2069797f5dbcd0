// A real file seen in place: changed while the scan runs through its mapping, shrunk under it
// so that its pages cannot be read, and ranked the same as when it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "descriptor_limit.hpp"
#include "file_input.hpp"
#include "in_place.hpp"
#include "program.hpp"
#include "reference.hpp"
#include "resident_pages.hpp"
#include "scratch.hpp"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace extreme_rows {

// The reason's number, in a failure's message; GoogleTest looks for this name.
void PrintTo(  // NOLINT(readability-identifier-naming)
    scan_path path, std::ostream* out) {
  *out << "scan_path " << static_cast<int>(path);
}

namespace {

using file_mapping_test = testing::scratch_test;

// Tokens of 300 bytes, alike but for their last digits, over many blocks of 4 KiB.
std::string tokens() {
  std::string bytes;
  for (int i = 0; i < 400; ++i)
    bytes += std::string(290, '7') + std::to_string(1000000000 + i * 7919 % 1000) + "\n";
  return bytes;
}

TEST_F(file_mapping_test, ranks_a_file_in_place_as_the_reference_does) {
  const std::string bytes = tokens();
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    write_input(mark + bytes);
    file_input file;
    ASSERT_TRUE(file.open(path_.c_str()));
    const file_mapping* mapped = file.map(mark.size(), false, mapping_choice::always);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->text().size(), bytes.size());
    const scan_outcome got = scan_mapped(*mapped, file, {.read_size = 4096});
    const auto expected = testing::reference_rows(bytes);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(got.status, scan_status::found);
    EXPECT_EQ(got.smallest_row, expected->first);
    EXPECT_EQ(got.largest_row, expected->second);
  }
}

// What is changed, given the file's path and that of another with the same bytes.
using file_change = std::function<void(const std::string& path, const std::string& other)>;
struct change_case {
  const char* name;
  file_change change;
};

// Scans the file in place with `change` made before the second block; the outcome.
scan_outcome scan_with_a_change(const std::string& path, const change_case& c) {
  const std::string bytes = tokens();
  const std::string other = path + ".other";
  std::ofstream(path, std::ios::binary) << bytes;
  std::ofstream(other, std::ios::binary) << bytes;
  // The file system's clock moves in ticks: a change within the tick of the write that made
  // the file would move no time at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!testing::has_subsecond_times(path + ".probe"))
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  file_input file;
  EXPECT_TRUE(file.open(path.c_str()));
  const file_mapping* mapped = file.map(0, false, mapping_choice::always);
  EXPECT_NE(mapped, nullptr);
  if (mapped == nullptr)
    return {failure::none, scan_status::found};
  int blocks = 0;
  const scan_outcome got = testing::scan_in_place(
      *mapped, file, {.read_size = 4096}, 2, [&] { c.change(path, other); }, &blocks);
  EXPECT_GE(blocks, 2) << c.name;
  return got;
}

// A file that shrinks under the scan loses the pages past its new end: reading them raises
// SIGBUS, which must not end the program but fail the scan. (Left out under qemu-user, which
// does not hand such a SIGBUS to the program.)
TEST_F(file_mapping_test, loses_its_pages_when_the_file_shrinks) {
  const change_case changes[] = {
      {"truncated within the first block",
       [](const std::string& path, const std::string&) {
         std::filesystem::resize_file(path, 100);
       }},
      {"truncated to nothing",
       [](const std::string& path, const std::string&) { std::filesystem::resize_file(path, 0); }},
  };
  for (const auto& c : changes)
    EXPECT_EQ(scan_with_a_change(path_, c).failed, failure::read_failed) << c.name;
}

// Every other change of the file while it is scanned in place gives the read failure too, as
// it does while it is read: the scan cannot tell which version of the file its rows would
// belong to.
TEST_F(file_mapping_test, sees_every_change_made_while_the_scan_runs) {
  const change_case changes[] = {
      {"appended", [](const std::string& path,
                      const std::string&) { std::ofstream(path, std::ios::app) << "5\n"; }},
      {"rewritten, the same size",
       [](const std::string& path, const std::string&) {
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "9";
       }},
      {"rewritten, the time put back",
       [](const std::string& path, const std::string&) {
         const auto modified = std::filesystem::last_write_time(path);
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "9";
         std::filesystem::last_write_time(path, modified);
       }},
      {"another file renamed over it",
       [](const std::string& path, const std::string& renamed) {
         std::filesystem::rename(renamed, path);
       }},
  };
  for (const auto& c : changes)
    EXPECT_EQ(scan_with_a_change(path_, c).failed, failure::read_failed) << c.name;
}

// Without a change, the same run gives the rows: the failures above come from the changes.
TEST_F(file_mapping_test, gives_the_rows_when_nothing_changes) {
  write_input(tokens());
  file_input file;
  ASSERT_TRUE(file.open(path_.c_str()));
  const file_mapping* mapped = file.map(0, false, mapping_choice::always);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(scan_mapped(*mapped, file, {.read_size = 4096}).status, scan_status::found);
}

// A file that fstat calls empty is read, not mapped: it may still have bytes, as /proc's do.
TEST_F(file_mapping_test, maps_nothing_where_there_is_nothing_to_map) {
  write_input("\xEF\xBB\xBF");
  file_input file;
  ASSERT_TRUE(file.open(path_.c_str()));
  EXPECT_EQ(file.map(3, false, mapping_choice::always), nullptr);
  EXPECT_NE(file.map(0, false, mapping_choice::always), nullptr);
  EXPECT_EQ(file.map(0, false, mapping_choice::never), nullptr);
  file.close();
  EXPECT_EQ(file.map(0, false, mapping_choice::always), nullptr);
  EXPECT_EQ(file.path(), scan_path::read_not_regular);
}

// The whole file mapped by the test for reading, unmapped when it goes; empty where it cannot be.
class test_mapping {
 public:
  explicit test_mapping(const std::string& path)
      : size_(static_cast<std::size_t>(std::filesystem::file_size(path))) {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    void* bytes = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    bytes_ = bytes == MAP_FAILED ? nullptr : static_cast<char*>(bytes);
  }
  test_mapping(const test_mapping&) = delete;
  test_mapping& operator=(const test_mapping&) = delete;
  ~test_mapping() {
    if (bytes_ != nullptr)
      ::munmap(bytes_, size_);
  }
  const char* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  char* bytes_ = nullptr;
};

// How many pages of the file the page cache holds now, asked through a mapping of the test's
// own, which maps none of them; -1 where it cannot be asked.
long cached_page_count(const std::string& path) {
  const test_mapping mapped(path);
  if (mapped.bytes() == nullptr)
    return -1;
  std::vector<unsigned char> pages((mapped.size() + 4095) / 4096);
  if (::mincore(const_cast<char*>(mapped.bytes()), mapped.size(), pages.data()) != 0)
    return -1;
  return std::count_if(pages.begin(), pages.end(), [](auto page) { return (page & 1) != 0; });
}

bool is_all_cached(const std::string& path) {
  return cached_page_count(path) ==
         static_cast<long>((std::filesystem::file_size(path) + 4095) / 4096);
}

// Drops the file from the page cache; false where the file system keeps it (tmpfs, whose pages
// are the file), so that a case about a file that is not cached cannot be made there.
bool drop_from_cache(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  const bool is_dropped = descriptor >= 0 && ::fdatasync(descriptor) == 0 &&
                          ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(descriptor);
  return is_dropped && !is_all_cached(path);
}

// Reads [first, end) of the file, with no read-ahead, so that the page cache holds those bytes
// in small pages and not the rest; false where it holds all of it all the same.
bool cache_in_small_pages(const std::string& path, std::size_t first, std::size_t end) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(descriptor, 0);
  (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
  std::string page(4096, '\0');
  for (std::size_t at = first; at < end; at += page.size())
    EXPECT_EQ(::pread(descriptor, page.data(), page.size(), static_cast<off_t>(at)), 4096);
  ::close(descriptor);
  return !is_all_cached(path);
}

// Whether the page at `offset` of the file is cached in a large page: mapped by the test, the
// whole large page comes at the first touch where the page cache holds one (the mapping in
// /proc/self/smaps then counts it). A page that is not cached is read in.
bool is_large_page_at(const std::string& path, std::size_t offset) {
  const test_mapping mapped(path);
  if (mapped.bytes() == nullptr)
    return false;
  (void)*(static_cast<const volatile char*>(mapped.bytes()) + offset);
  return testing::file_large_page_kib_at(mapped.bytes()) > 0;
}

// Whether the file is cached in large pages past its start.
bool is_in_large_pages(const std::string& path) {
  const std::size_t large_page = 2 << 20;
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
  return is_large_page_at(path, (size / large_page - 1) * large_page);
}

// Reads [first, end) of the file in through a mapping that asks for large pages, so that the
// page cache holds them so, as a system that caches the file in large pages does; false where
// it holds other pages there, or the whole file.
bool cache_in_large_pages(const std::string& path, std::size_t first, std::size_t end) {
  const test_mapping mapped(path);
  if (mapped.bytes() == nullptr)
    return false;
  char* range = const_cast<char*>(mapped.bytes()) + first;
  (void)::madvise(range, end - first, MADV_HUGEPAGE);
  (void)::madvise(range, end - first, MADV_POPULATE_READ);
  const auto large_kib = static_cast<std::size_t>(testing::file_large_page_kib_at(range));
  return large_kib * 1024 >= end - first && !is_all_cached(path);
}

// 32 MiB written a small page at a time, as most programs write.
void write_long_file(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  const std::string page = std::string(4095, '7') + "\n";
  for (int i = 0; i < 8192; ++i)
    ASSERT_EQ(::write(descriptor, page.data(), page.size()), 4096);
  ::close(descriptor);
}

// A file of 16 MiB or more is seen in place only where what is cached of it is in large pages:
// one just written is cached in small pages on most file systems, one cached in part in small
// pages is read, one cached in part in large pages is seen in place (its faults bring the
// rest), one of which nothing is cached is seen in place where the system reads it in in
// large pages (and is left as cold as it was), and one whose pages the
// system cannot tell of (here: no descriptor left for /proc's summary) is read. A shorter file
// is seen in place where it is cached, in pages of any size, and read where it is not. Each
// case first checks that it has the state that it is about: on a tmpfs (Debian 13's /tmp) no
// file can be dropped from the cache, and one there may be in large pages.
TEST_F(file_mapping_test, sees_in_place_only_what_is_cached_in_pages_that_pay) {
  const auto path_of = [this](bool is_long, bool is_cut_off_from_proc) {
    file_input file;
    EXPECT_TRUE(file.open(path_.c_str()));
    const testing::descriptors_used_up* used_up =
        is_cut_off_from_proc ? new testing::descriptors_used_up : nullptr;
    const file_mapping* mapped = file.map(0, false, mapping_choice::when_faster);
    delete used_up;
    EXPECT_EQ(mapped != nullptr, is_in_place(file.path())) << (is_long ? "long" : "short");
    return file.path();
  };

  write_long_file(path_);
  ASSERT_TRUE(is_all_cached(path_));
  const bool is_large = is_in_large_pages(path_);
  EXPECT_EQ(path_of(true, false),
            is_large ? scan_path::in_place_large_pages : scan_path::read_small_pages)
      << "just written";
  EXPECT_EQ(path_of(true, true), scan_path::read_small_pages) << "no descriptor for /proc";
  constexpr std::size_t half = std::size_t{16} * 1024 * 1024;
  if (drop_from_cache(path_)) {
    // Whether this system reads the file in in large pages where a mapping asks for them.
    const bool is_read_in_large = cache_in_large_pages(path_, half, 2 * half);
    ASSERT_TRUE(drop_from_cache(path_));
    EXPECT_EQ(path_of(true, false),
              is_read_in_large ? scan_path::in_place_brought_in_large : scan_path::read_not_cached)
        << "not cached";
    EXPECT_EQ(cached_page_count(path_), 0) << "the look left pages of it cached";
    // Where a page near the middle is cached, the system is not asked, so that no page that
    // another reader left cached is dropped.
    if (cache_in_small_pages(path_, half + 4096, half + 8192)) {
      EXPECT_EQ(path_of(true, false), scan_path::read_not_cached) << "a page cached mid-file";
      EXPECT_EQ(cached_page_count(path_), 1) << "the look dropped a page that it did not read";
      ASSERT_TRUE(drop_from_cache(path_));
    }
    // Cached in its first half alone, in small pages: what is cached is asked, past the start.
    if (cache_in_small_pages(path_, 0, half) && !is_large_page_at(path_, half / 4)) {
      EXPECT_EQ(path_of(true, false), scan_path::read_small_pages)
          << "its first half cached in small pages";
    }
    if (drop_from_cache(path_) && cache_in_large_pages(path_, half, 2 * half)) {
      EXPECT_EQ(path_of(true, false), scan_path::in_place_large_in_part)
          << "its second half cached in large pages";
      // The same but for the large page where the cached part begins, in small pages, as where
      // the system's read-ahead began: most of the samples decide.
      constexpr std::size_t large_page = 2 << 20;
      if (drop_from_cache(path_) && cache_in_small_pages(path_, half, half + large_page) &&
          cache_in_large_pages(path_, half + large_page, 2 * half) &&
          !is_large_page_at(path_, half)) {
        EXPECT_EQ(path_of(true, false), scan_path::in_place_large_in_part)
            << "its second half cached, but for its first large page, in large pages";
      }
    } else {
      std::printf("long, half cached in large pages: left out, as they cannot be made here\n");
    }
  } else {
    std::printf("long, not cached: left out, as the file system keeps its files cached\n");
  }

  write_input(std::string(std::size_t{8} * 1024 * 1024, '7'));
  ASSERT_TRUE(is_all_cached(path_));
  EXPECT_EQ(path_of(false, false), scan_path::in_place_cached) << "short, cached";
  EXPECT_EQ(path_of(false, true), scan_path::in_place_cached) << "short, no descriptor";
  if (drop_from_cache(path_)) {
    EXPECT_EQ(path_of(false, false), scan_path::read_not_cached) << "short, not cached";
    if (cache_in_small_pages(path_, 0, std::size_t{1024} * 1024)) {
      EXPECT_EQ(path_of(false, false), scan_path::read_not_cached) << "short, its first MiB cached";
    }
  } else
    std::printf("short, not cached: left out, as the file system keeps its files cached\n");
}

// The look at a long file's pages leaves none of them mapped: the scan maps each as it comes.
// (Only where the test's file is in large pages, as on a tmpfs mounted with huge=always.)
TEST_F(file_mapping_test, leaves_nothing_mapped_from_its_look_at_the_pages) {
  write_long_file(path_);
  if (!is_in_large_pages(path_))
    GTEST_SKIP() << "needs a file in large pages: TMPDIR on a tmpfs mounted with huge=always";
  file_input file;
  ASSERT_TRUE(file.open(path_.c_str()));
  const file_mapping* mapped = file.map(0, false, mapping_choice::when_faster);
  ASSERT_EQ(file.path(), scan_path::in_place_large_pages);
  const std::vector<bool> pages =
      testing::mapped_pages(mapped->text().data(), mapped->text().size());
  ASSERT_FALSE(pages.empty()) << "pagemap cannot be read";
  EXPECT_EQ(testing::count_mapped(pages), 0U);
}

// The choice before the pages: how a file is scanned where nothing about its cache decides.
TEST_F(file_mapping_test, reads_what_a_mapping_cannot_serve_whatever_is_asked) {
  const auto path_of = [this](std::uint64_t start, mapping_choice choice,
                              bool is_converted = false) {
    file_input file;
    EXPECT_TRUE(file.open(path_.c_str()));
    (void)file.map(start, is_converted, choice);
    return file.path();
  };
  write_input(
      "\xEF\xBB\xBF"
      "5\n");
  EXPECT_EQ(path_of(0, mapping_choice::always), scan_path::in_place_as_asked);
  EXPECT_EQ(path_of(5, mapping_choice::always), scan_path::read_nothing_to_map);
  EXPECT_EQ(path_of(0, mapping_choice::never), scan_path::read_as_asked);
  EXPECT_EQ(path_of(2, mapping_choice::always, true), scan_path::read_converted);
  file_input device;
  ASSERT_TRUE(device.open("/dev/null"));
  EXPECT_EQ(device.map(0, false, mapping_choice::always), nullptr);
  EXPECT_EQ(device.path(), scan_path::read_not_regular);
}

// A file with holes is read, whatever the choice: on tmpfs a mapping fills each hole that it
// reads with memory of its own, which stays, and a full tmpfs would fail an intact file. The
// file is asked where its holes are: space reserved past its end gives it as many blocks as
// its size, or more, and holes all the same.
TEST_F(file_mapping_test, reads_a_file_with_holes) {
  constexpr std::uintmax_t size = std::uintmax_t{64} * 1024 * 1024;
  const auto reserve_past_the_end = [this](off_t length) {
    const int descriptor = ::open(path_.c_str(), O_WRONLY);
    const bool is_reserved =
        ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size), length) == 0;
    ::close(descriptor);
    return is_reserved;
  };
  for (const bool is_reserved : {false, true}) {
    write_input("5\n");
    std::filesystem::resize_file(path_, size);
    if (is_reserved && !reserve_past_the_end(static_cast<off_t>(size))) {
      std::printf("space reserved past the end: left out, as this file system cannot\n");
      continue;
    }
    file_input file;
    ASSERT_TRUE(file.open(path_.c_str()));
    EXPECT_EQ(file.map(0, false, mapping_choice::always), nullptr) << is_reserved;
    EXPECT_EQ(file.path(), scan_path::read_holes) << is_reserved;
    // The holes are asked from the start, which the reads begin at still.
    char first[2] = {};
    ASSERT_EQ(file.read(first).count, 2U);
    EXPECT_EQ(std::string(first, 2), "5\n");
  }
}

}  // namespace
}  // namespace extreme_rows

#endif
