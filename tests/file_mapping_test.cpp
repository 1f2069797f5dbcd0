// A real file seen in place: changed while the scan runs through its mapping, shrunk under it
// so that its pages cannot be read, and ranked the same as when it is read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "descriptor_limit.hpp"
#include "file_input.hpp"
#include "in_place.hpp"
#include "program.hpp"
#include "reference.hpp"
#include "scratch.hpp"

#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

namespace extreme_rows {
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
    const file_mapping* mapped = file.map(mark.size(), mapping_choice::always);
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
  const file_mapping* mapped = file.map(0, mapping_choice::always);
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
  const file_mapping* mapped = file.map(0, mapping_choice::always);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(scan_mapped(*mapped, file, {.read_size = 4096}).status, scan_status::found);
}

// A file that fstat calls empty is read, not mapped: it may still have bytes, as /proc's do.
TEST_F(file_mapping_test, maps_nothing_where_there_is_nothing_to_map) {
  write_input("\xEF\xBB\xBF");
  file_input file;
  ASSERT_TRUE(file.open(path_.c_str()));
  EXPECT_EQ(file.map(3, mapping_choice::always), nullptr);
  EXPECT_NE(file.map(0, mapping_choice::always), nullptr);
  EXPECT_EQ(file.map(0, mapping_choice::never), nullptr);
  file_input device;
  ASSERT_TRUE(device.open("/dev/null"));
  EXPECT_EQ(device.map(0, mapping_choice::always), nullptr);
  file.close();
  EXPECT_EQ(file.map(0, mapping_choice::always), nullptr);
}

// A file of 16 MiB or more is seen in place only where it is cached in large pages: one just
// written is cached in small pages, one that is not cached at all is read from the disk as fast
// by read(), and one whose pages the system cannot tell of (here: no descriptor left for
// /proc's summary) is read. A shorter file is seen in place where it is cached, in pages of
// any size, and read where it is not.
TEST_F(file_mapping_test, sees_in_place_only_what_is_cached_in_pages_that_pay) {
  {
    // 32 MiB written a small page at a time, as most programs write: in small pages.
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    const std::string page(4095, '7');
    for (int i = 0; i < 8192; ++i)
      ASSERT_EQ(::write(descriptor, (page + "\n").data(), 4096), 4096);
    ::close(descriptor);
  }
  file_input file;
  ASSERT_TRUE(file.open(path_.c_str()));
  EXPECT_EQ(file.map(0, mapping_choice::when_faster), nullptr) << "just written";
  {
    const testing::descriptors_used_up used_up;
    EXPECT_EQ(file.map(0, mapping_choice::when_faster), nullptr) << "no descriptor for /proc";
  }
  // Dropped from the cache, where the file system lets it go (tmpfs keeps its files).
  const int descriptor = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::fdatasync(descriptor), 0);
  ASSERT_EQ(::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED), 0);
  ::close(descriptor);
  EXPECT_EQ(file.map(0, mapping_choice::when_faster), nullptr) << "not cached";
  EXPECT_NE(file.map(0, mapping_choice::always), nullptr);
  write_input(std::string(std::size_t{8} * 1024 * 1024, '7'));
  file_input short_file;
  ASSERT_TRUE(short_file.open(path_.c_str()));
  EXPECT_NE(short_file.map(0, mapping_choice::when_faster), nullptr) << "short, cached";
  {
    const int dropped = ::open(path_.c_str(), O_RDONLY);
    ASSERT_GE(dropped, 0);
    ASSERT_EQ(::fdatasync(dropped), 0);
    ASSERT_EQ(::posix_fadvise(dropped, 0, 0, POSIX_FADV_DONTNEED), 0);
    ::close(dropped);
  }
  EXPECT_EQ(short_file.map(0, mapping_choice::when_faster), nullptr) << "short, not cached";
}

// A file with holes is read, whatever the choice: on tmpfs a mapping fills each hole that it
// reads with memory of its own, which stays, and a full tmpfs would fail an intact file.
TEST_F(file_mapping_test, reads_a_file_with_holes) {
  write_input("5\n");
  std::filesystem::resize_file(path_, std::uintmax_t{64} * 1024 * 1024);
  file_input file;
  ASSERT_TRUE(file.open(path_.c_str()));
  EXPECT_EQ(file.map(0, mapping_choice::always), nullptr);
}

}  // namespace
}  // namespace extreme_rows

#endif
