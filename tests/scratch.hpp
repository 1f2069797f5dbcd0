// Helpers for tests that touch the file system or the program's output: a directory of the
// test's own, and an output that records what is written and can fail on request.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "text_output.hpp"

namespace extreme_rows::testing {

// A fresh directory of the running test's own, removed at the end, with the path of a
// liczby.txt in it. Its name carries the test's name and a random suffix, and it is made only
// where nothing stands yet, so that test runs at once never share or delete each other's.
class scratch_directory {
 public:
  scratch_directory() : path_(make_fresh()), input_((path_ / "liczby.txt").string()) {}
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& input() const { return input_; }

  void write_input(std::string_view bytes) const {
    std::ofstream file(input_, std::ios::binary);
    file << bytes;
  }

 private:
  static std::filesystem::path make_fresh() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
      auto path = std::filesystem::temp_directory_path() /
                  ("extreme_rows_" + test + "_" + std::to_string(random()));
      if (std::filesystem::create_directory(path))
        return path;
    }
  }

  std::filesystem::path path_;
  std::string input_;
};

// Whether the file system keeps times finer than a second here, so that a rewrite within the
// second shows: qemu-user gives whole seconds for some targets (s390x), Windows keeps 100 ns.
// One write in a billion lands on a whole second, so two chances are enough.
inline bool has_subsecond_times(const std::string& probe) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::ofstream(probe) << attempt;
    const auto time = std::filesystem::last_write_time(probe).time_since_epoch();
    if (std::chrono::duration_cast<std::chrono::nanoseconds>(time).count() % 1000000000 != 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return false;
}

// A test with a scratch directory, whose liczby.txt is path_.
class scratch_test : public ::testing::Test {
 protected:
  void write_input(std::string_view bytes) const { directory_.write_input(bytes); }

  scratch_directory directory_;
  const std::string& path_ = directory_.input();
};

// Records what is written; the write or the flush with the given number (from 1) fails.
class recording_output final : public text_output {
 public:
  int failing_write = 0;
  int failing_flush = 0;
  std::string written;
  int writes = 0;
  int flushes = 0;

  bool write(std::string_view text) override {
    if (++writes == failing_write)
      return false;
    written += text;
    return true;
  }
  bool flush() override { return ++flushes != failing_flush; }
};

}  // namespace extreme_rows::testing
