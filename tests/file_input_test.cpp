// The input file through the system's calls: reads in order, reads again by offset without
// disturbing them, and what cannot be opened; then whole runs whose long tokens are read again
// from a real file.
#include "file_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "descriptor_limit.hpp"
#include "descriptor_read.hpp"
#include "program.hpp"
#include "scratch.hpp"

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <ctime>
#endif

namespace extreme_rows {
namespace {

using file_input_test = testing::scratch_test;

std::string read_some(byte_input& input, std::size_t count) {
  std::string bytes(count, '\0');
  const read_result got = input.read({bytes.data(), bytes.size()});
  EXPECT_EQ(got.failed, failure::none);
  bytes.resize(got.count);
  return bytes;
}

TEST_F(file_input_test, reads_again_by_offset_without_moving_the_reads_in_order) {
  // 0x1A would end the file early in Windows text mode, and CR LF would lose its CR.
  const std::string bytes = std::string(
                                "12\r\n34\x1a"
                                "56\n",
                                10) +
                            std::string(1000, '7');
  write_input(bytes);
  file_input input;
  ASSERT_TRUE(input.open(path_.c_str()));
  EXPECT_TRUE(input.is_seekable());
  EXPECT_EQ(read_some(input, 4), "12\r\n");
  std::string again(5, '\0');
  const read_result got = input.read_at(2, {again.data(), again.size()});
  EXPECT_EQ(got.failed, failure::none);
  EXPECT_EQ(again.substr(0, got.count), bytes.substr(2, got.count));
  EXPECT_EQ(read_some(input, 6), bytes.substr(4, 6));
  // Past the end, a read again comes up empty.
  EXPECT_EQ(input.read_at(bytes.size(), {again.data(), again.size()}).count, 0U);
  std::string rest;
  for (std::string piece; !(piece = read_some(input, 300)).empty();)
    rest += piece;
  EXPECT_EQ(rest, bytes.substr(10));
}

// Written to between two reads: the check at the end of a scan sees it. The modification time
// may not move within its granularity, but the size does.
TEST_F(file_input_test, sees_a_change_made_between_two_reads) {
  write_input("5555\n4444\n");
  file_input input;
  ASSERT_TRUE(input.open(path_.c_str()));
  EXPECT_EQ(read_some(input, 5), "5555\n");
  std::string again(4, '\0');
  EXPECT_EQ(input.read_at(0, {again.data(), again.size()}).failed, failure::none);
  EXPECT_TRUE(input.is_unchanged());
  {
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    file << "6666\n";
  }
  EXPECT_FALSE(input.is_unchanged());
}

// A rewrite of the same size changes only the file's times: its time of change always, and
// its time of modification unless a tool puts it back, as `cp -p`, archivers and sync tools do.
TEST_F(file_input_test, sees_a_rewrite_of_the_same_size) {
  for (const bool is_time_put_back : {false, true}) {
    write_input("5555\n4444\n");
    const auto modified = std::filesystem::last_write_time(path_);
    // The file system's clock moves in steps of a tick (at most 10 ms on Linux, 15.6 ms on
    // Windows): a rewrite within the step of the first write would leave every time as it was,
    // and no check could see it. A wait of a few steps still keeps the rewrite within the same
    // second, which a check of whole seconds would miss.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Where the times are whole seconds, only a rewrite in a later second can be seen.
    if (!testing::has_subsecond_times(path_ + ".probe"))
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    file_input input;
    ASSERT_TRUE(input.open(path_.c_str()));
    write_input("1111\n9999\n");
    if (is_time_put_back)
      std::filesystem::last_write_time(path_, modified);
    EXPECT_FALSE(input.is_unchanged()) << (is_time_put_back ? "time put back" : "time moved");
  }
}

// A change within a step of the file system's times (the clock's tick, FAT's 2 s) of the last
// one can leave the time of change as it was: such a file is watched as well; one changed
// before the clock's last step, whose time of change any later change moves, is not. A time's
// nanoseconds bound the step its file system keeps.
TEST(file_input, takes_a_file_as_changed_lately_within_the_step_of_its_times) {
  using stamp = file_input::time_stamp;
  constexpr std::int64_t second = 1'800'000'000;
  const struct {
    const char* name;
    stamp changed;
    stamp now;
    bool is_lately;
  } cases[] = {
      {"in the clock's step", {second, 123'456'789}, {second, 123'456'789}, true},
      {"a nanosecond after, to the nanosecond",
       {second, 123'456'789},
       {second, 123'456'790},
       false},
      {"a later clock step", {second, 123'456'789}, {second, 127'456'789}, false},
      {"in steps of 40 ms, within one", {second, 120'000'000}, {second, 159'999'999}, true},
      {"in steps of 40 ms, the next", {second, 120'000'000}, {second, 160'000'000}, false},
      {"in whole seconds or FAT's 2 s, within 2 s", {second, 0}, {second + 1, 999'999'999}, true},
      {"in whole seconds, 2 s after", {second, 0}, {second + 2, 0}, false},
      {"an hour before", {second - 3600, 0}, {second, 0}, false},
      {"after, as a clock set back leaves it", {second + 60, 0}, {second, 0}, true},
      {"the earliest time there is",
       {std::numeric_limits<std::int64_t>::min(), 0},
       {second, 0},
       false},
      {"the latest", {std::numeric_limits<std::int64_t>::max(), 999'999'999}, {second, 0}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_input::is_changed_lately(c.changed, c.now), c.is_lately) << c.name;
}

// A read that fails whole, since its block reaches a part of the file that cannot be read, is
// tried again for less: every byte before that part is still read, and the failure comes from
// the read of the byte where it lies.
TEST(file_input, reads_the_bytes_before_a_part_that_cannot_be_read) {
  for (const std::size_t failing_at : {std::size_t{0}, std::size_t{1}, std::size_t{12388},
                                       std::size_t{256} * 1024, std::size_t{300000}}) {
    std::size_t position = 0;
    const auto read_some = [&](char* into, std::size_t count) -> long long {
      if (position + count > failing_at)
        return -1;
      std::fill_n(into, count, '7');
      position += count;
      return static_cast<long long>(count);
    };
    std::string block(std::size_t{256} * 1024, '\0');
    long long got = 0;
    while ((got = read_or_less(read_some, block.data(), block.size())) > 0) {
    }
    EXPECT_LT(got, 0) << "failing at " << failing_at;
    EXPECT_EQ(position, failing_at) << "failing at " << failing_at;
  }
}

// Where the system cannot say where a file's holes are, a file with fewer 512-byte blocks than
// its bytes need has some.
TEST(file_input, counts_blocks_of_512_bytes_for_holes) {
  const struct {
    std::int64_t blocks;
    std::int64_t size;
    bool is_short;
  } cases[] = {
      {0, 0, false},   {0, 1, true},      {1, 512, false},
      {1, 513, true},  {8, 4096, false},  {8, 4097, true},
      {7, 4096, true}, {16, 4096, false}, {int64_t{1} << 40, int64_t{1} << 49, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_input::is_short_of_blocks(c.blocks, c.size), c.is_short)
        << c.blocks << " blocks, " << c.size << " bytes";
}

// The times prove a change only where this system stamps them from its own clock, and no call
// sets them back: elsewhere a watch stands beside them, changed lately or not. On overlayfs a
// watch would miss a write to the lower layer, and the times are waited out instead.
TEST(file_input, watches_where_the_times_cannot_prove_a_change) {
  const struct {
    const char* name;
    std::uint64_t type;
    bool is_watched_lately;
    bool is_watched_long_after;
  } cases[] = {
      {"ext4", 0xEF53, true, false},
      {"tmpfs", 0x01021994, true, false},
      {"ramfs", 0x858458F6, true, false},
      {"unknown", 0, true, false},
      {"FUSE", 0x65735546, true, true},
      {"NFS", 0x6969, true, true},
      {"CIFS", 0xFF534D42, true, true},
      {"SMB2", 0xFE534D42, true, true},
      {"9p", 0x01021997, true, true},
      {"Ceph", 0x00C36400, true, true},
      {"FAT", 0x4D44, true, true},
      {"exFAT", 0x2011BAB0, true, true},
      {"overlayfs", 0x794C7630, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_input::is_watch_needed(c.type, true), c.is_watched_lately) << c.name;
    EXPECT_EQ(file_input::is_watch_needed(c.type, false), c.is_watched_long_after) << c.name;
  }
}

#ifdef __linux__
// The file's time of change, and the clock that stamps changes.
file_input::time_stamp changed_time(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

file_input::time_stamp coarse_now() {
  struct timespec time = {};
  EXPECT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &time), 0);
  return {time.tv_sec, time.tv_nsec};
}

// Where no watch can be had (here: no descriptor left for one) for a file changed lately, the
// open waits out the step of its times, so that any change after it moves them.
TEST_F(file_input_test, waits_out_the_step_where_no_watch_can_be_had) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    write_input("5555\n4444\n");
    if (file_input::is_changed_lately(changed_time(path_), coarse_now()))
      break;
  }
  const file_input::time_stamp changed = changed_time(path_);
  if (!file_input::is_changed_lately(changed, coarse_now()))
    GTEST_SKIP() << "no write landed within the clock's step, 20 times";
  file_input input;
  // A first call before the limit: the undefined-behaviour sanitizer checks the object's type
  // at its first member call with a pipe, which needs descriptors of its own.
  EXPECT_FALSE(input.is_watched());
  {
    const testing::descriptors_used_up used_up(1);
    ASSERT_TRUE(input.open(path_.c_str()));
  }
  EXPECT_FALSE(input.is_watched());
  EXPECT_FALSE(file_input::is_changed_lately(changed, coarse_now()));
  write_input("1111\n9999\n");
  EXPECT_FALSE(input.is_unchanged());
}

// A file that goes on changing while the open waits out its step, with no watch to be had, is
// taken as it stands after a few steps: the open ends, rather than wait for the file to rest.
TEST_F(file_input_test, takes_a_file_that_goes_on_changing_after_a_few_steps) {
  write_input("5555\n4444\n");
  const int writer = ::open(path_.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::atomic<bool> is_writing{true};
  std::thread rewrites([&] {
    while (is_writing.load()) {
      EXPECT_EQ(::pwrite(writer, "5", 1, 0), 1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  file_input input;
  EXPECT_FALSE(input.is_watched());
  const auto started = std::chrono::steady_clock::now();
  bool is_open = false;
  {
    const testing::descriptors_used_up used_up(1);
    is_open = input.open(path_.c_str());
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  is_writing.store(false);
  rewrites.join();
  ::close(writer);
  ASSERT_TRUE(is_open);
  EXPECT_LT(waited, std::chrono::seconds(7)) << "three steps of at most 2 s each";
}

// A file changed before the clock's last step is not watched, and a rewrite of the same size
// during the read is still seen, by its time of change.
TEST_F(file_input_test, sees_a_rewrite_of_a_file_changed_before_by_its_times) {
  write_input("5555\n4444\n");
  const file_input::time_stamp changed = changed_time(path_);
  for (int waits = 0; waits < 300 && file_input::is_changed_lately(changed, coarse_now()); ++waits)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  file_input input;
  ASSERT_TRUE(input.open(path_.c_str()));
  EXPECT_FALSE(input.is_watched());
  write_input("1111\n9999\n");
  EXPECT_FALSE(input.is_unchanged());
}
#endif

// An input that is not open, or no longer, reads nothing and fails every read.
TEST_F(file_input_test, reads_nothing_once_closed) {
  write_input("5\n");
  file_input input;
  std::string buffer(4, '\0');
  EXPECT_EQ(input.read({buffer.data(), buffer.size()}).failed, failure::read_failed);
  ASSERT_TRUE(input.open(path_.c_str()));
  input.close();
  EXPECT_EQ(input.read({buffer.data(), buffer.size()}).failed, failure::read_failed);
  EXPECT_EQ(input.read_at(0, {buffer.data(), buffer.size()}).failed, failure::read_failed);
  EXPECT_FALSE(input.is_seekable());
  // Nothing is open, so nothing can have changed.
  EXPECT_TRUE(input.is_unchanged());
}

#ifndef _WIN32
// Only a regular file can be read again by offset; a device is read in order.
TEST(file_input, reads_a_device_only_in_order) {
  file_input input;
  ASSERT_TRUE(input.open("/dev/null"));
  EXPECT_FALSE(input.is_seekable());
  std::string buffer(4, '\0');
  EXPECT_EQ(input.read_at(0, {buffer.data(), buffer.size()}).failed, failure::read_failed);
  EXPECT_EQ(input.read({buffer.data(), buffer.size()}).count, 0U);
  EXPECT_TRUE(input.is_unchanged());
}
#endif

TEST_F(file_input_test, cannot_open_what_is_missing_or_a_directory) {
  file_input input;
  EXPECT_FALSE(input.open(path_.c_str()));
  std::filesystem::create_directory(path_);
  EXPECT_FALSE(input.open(path_.c_str()));
}

// Tokens that outlast a read, from a real file: ranked by reading them again by offset.
TEST_F(file_input_test, ranks_long_tokens_read_again_from_the_file) {
  std::string bytes;
  for (const char last : {'5', '3', '9', '1', '9', '4'})
    bytes += std::string(40, '8') + last + "\r\n";
  write_input(bytes);
  for (const std::size_t keep_limit : {0U, 64U}) {
    scan_settings settings;
    settings.read_size = 16;
    settings.keep_limit = keep_limit;
    testing::recording_output out;
    EXPECT_EQ(run_program(path_.c_str(), out, nullptr, settings), exit_success);
    EXPECT_EQ(out.written,
              "Najmniejsza znajduje sie we wierszu: 4\nNajwieksza znajduje sie we wierszu: 3\n")
        << "keep limit " << keep_limit;
  }
}

}  // namespace
}  // namespace extreme_rows
