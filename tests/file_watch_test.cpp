// The watch on the input file: every kind of change to it is seen, by whatever name it is made,
// and the program's own reads are not changes. Linux only.
#include "file_watch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "descriptor_limit.hpp"
#include "scratch.hpp"

#ifdef __linux__

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace extreme_rows {
namespace {

using file_watch_test = testing::scratch_test;

// Starts `watch` on the file at `path`, open as `descriptor`.
void start_on(file_watch& watch, const std::string& path, int descriptor) {
  struct stat opened;
  ASSERT_EQ(::fstat(descriptor, &opened), 0);
  watch.start(path.c_str(), opened.st_dev, opened.st_ino);
}

TEST_F(file_watch_test, sees_every_change_of_the_file) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
  } changes[] = {
      {"rewritten, the same size",
       [](const std::string& path) {
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "9";
       }},
      {"appended", [](const std::string& path) { std::ofstream(path, std::ios::app) << "5\n"; }},
      {"truncated", [](const std::string& path) { std::filesystem::resize_file(path, 1); }},
      {"its mode changed",
       [](const std::string& path) {
         std::filesystem::permissions(path, std::filesystem::perms::owner_read);
       }},
      {"a hard link made",
       [](const std::string& path) { std::filesystem::create_hard_link(path, path + ".link"); }},
      {"renamed", [](const std::string& path) { std::filesystem::rename(path, path + ".moved"); }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
  };
  for (const auto& c : changes) {
    write_input("5555\n4444\n");
    const int descriptor = ::open(path_.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    file_watch watch;
    start_on(watch, path_, descriptor);
    char bytes[4];
    EXPECT_EQ(::read(descriptor, bytes, sizeof bytes), 4);
    EXPECT_TRUE(watch.is_quiet()) << c.name << ": the program's own read";
    c.change(path_);
    EXPECT_FALSE(watch.is_quiet()) << c.name;
    EXPECT_FALSE(watch.is_quiet()) << c.name << ", asked again";
    ::close(descriptor);
    std::filesystem::remove(path_ + ".link");
    std::filesystem::remove(path_ + ".moved");
  }
}

// By the time the watch is set, the name may no longer be the file opened: that file was
// renamed or removed since, which is a change too.
TEST_F(file_watch_test, sees_a_file_that_its_name_no_longer_names) {
  write_input("5\n");
  const int descriptor = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  std::filesystem::rename(path_, path_ + ".moved");
  write_input("5\n");
  file_watch watch;
  start_on(watch, path_, descriptor);
  EXPECT_FALSE(watch.is_quiet());
  ::close(descriptor);
}

// Removed between its open and its watch, the file is changed too.
TEST_F(file_watch_test, sees_a_file_removed_before_its_watch) {
  write_input("5\n");
  const int descriptor = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  std::filesystem::remove(path_);
  file_watch watch;
  start_on(watch, path_, descriptor);
  EXPECT_FALSE(watch.is_quiet());
  ::close(descriptor);
}

// Where no watch can be had (here: no descriptor left for it), the file's size and times alone
// tell of a change, as they do on every other system: the watch then sees nothing.
TEST_F(file_watch_test, leaves_the_changes_to_the_times_where_no_watch_can_be_had) {
  write_input("5555\n4444\n");
  const int descriptor = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  file_watch watch;
  {
    const testing::descriptors_used_up used_up;
    start_on(watch, path_, descriptor);
  }
  std::ofstream(path_, std::ios::app) << "6666\n";
  EXPECT_TRUE(watch.is_quiet());
  ::close(descriptor);
}

}  // namespace
}  // namespace extreme_rows

#endif
