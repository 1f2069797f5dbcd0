// The program's output and exit status when writes fail, checked at each write in turn.
#include "program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "memory_input.hpp"
#include "messages.hpp"
#include "scratch.hpp"

namespace extreme_rows {
namespace {

using testing::recording_output;

using program_test = testing::scratch_test;

TEST_F(program_test, reports_the_rows) {
  write_input("5\n12\n7\n");
  recording_output out;
  EXPECT_EQ(run_program(path_.c_str(), out, nullptr), exit_success);
  EXPECT_EQ(out.written,
            "Najmniejsza znajduje sie we wierszu: 1\nNajwieksza znajduje sie we wierszu: 2\n");
  EXPECT_EQ(out.flushes, 2);
}

TEST_F(program_test, fails_when_any_write_of_the_report_fails) {
  write_input("5\n12\n7\n");
  // Each report line is two writes and a flush.
  for (int failing = 1; failing <= 4; ++failing) {
    recording_output out;
    out.failing_write = failing;
    EXPECT_EQ(run_program(path_.c_str(), out, nullptr), exit_failure) << "write " << failing;
  }
  for (int failing = 1; failing <= 2; ++failing) {
    recording_output out;
    out.failing_flush = failing;
    EXPECT_EQ(run_program(path_.c_str(), out, nullptr), exit_failure) << "flush " << failing;
  }
}

TEST_F(program_test, reports_each_failure_without_a_line_end) {
  struct failure_case {
    const char* name;
    const char* bytes;  // null: no file at all
    std::string_view message;
  };
  const failure_case cases[] = {
      {"missing file", nullptr, messages::cannot_open},
      {"empty file", "", messages::no_token},
      {"separators only", " \r\n\t\n", messages::no_token},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path_);
    if (c.bytes != nullptr)
      write_input(c.bytes);
    recording_output out;
    EXPECT_EQ(run_program(path_.c_str(), out, nullptr), exit_failure) << c.name;
    EXPECT_EQ(out.written, c.message) << c.name;
    // A failure message that cannot be written changes nothing but what is seen.
    recording_output failing;
    failing.failing_write = 1;
    EXPECT_EQ(run_program(path_.c_str(), failing, nullptr), exit_failure) << c.name;
  }
}

// Every read of the input in turn fails, in order or again by offset, once or for good: each
// time the run must end with the read-failure message alone and status 1.
TEST(program_faults, every_failed_read_gives_the_read_failure_message) {
  // Tiny reads, so that tokens outlast a read: with nothing kept in memory beyond one read,
  // tokens of equal length are read again to be compared; with a keep limit, every new
  // extreme is read again to be kept.
  scan_settings settings;
  settings.read_size = 3;
  const std::string bytes = "5555\n4444\n6666\n77\n4444\n";
  const std::string report =
      "Najmniejsza znajduje sie we wierszu: 4\nNajwieksza znajduje sie we wierszu: 3\n";
  int faults_tried = 0;
  for (const auto& [is_again, keep_limit] : {std::pair{false, 0}, {true, 0}, {true, 8}}) {
    settings.keep_limit = static_cast<std::size_t>(keep_limit);
    for (const bool is_lasting : {false, true}) {
      for (int failing = 1;; ++failing) {
        testing::memory_input input(bytes);
        (is_again ? input.failing_read_again : input.failing_read) = failing;
        input.is_failure_lasting = is_lasting;
        recording_output out;
        const int status = report_outcome(scan_input(input, settings), out, nullptr);
        const int reached = is_again ? input.reads_again_made() : input.reads_made();
        if (reached < failing) {
          EXPECT_EQ(status, exit_success);
          EXPECT_EQ(out.written, report);
          break;
        }
        ++faults_tried;
        EXPECT_EQ(status, exit_failure) << "read " << failing << ", keep limit " << keep_limit;
        EXPECT_EQ(out.written, messages::cannot_read) << "read " << failing;
      }
    }
  }
  EXPECT_GT(faults_tried, 20);
  RecordProperty("faults_tried", faults_tried);
}

// Records the waits for a key; its console is the program's own or not, as the test says.
class recording_input final : public console_input {
 public:
  explicit recording_input(bool is_own) : is_own_(is_own) {}
  void wait_for_key() override { ++waits; }
  bool is_own_console() const override { return is_own_; }
  int waits = 0;

 private:
  bool is_own_;
};

// After a report the program always waits; after a failure only in a console window of its
// own, which would otherwise close on the message, and never when the message was not shown.
TEST(program_wait, waits_after_a_failure_only_in_a_console_of_its_own) {
  struct wait_case {
    const char* name;
    std::optional<scan_outcome> outcome;  // empty: the input could not be opened
    bool is_own_console;
    int failing_write;
    int waits;
  };
  const scan_outcome report{failure::none, scan_status::found, 1, 1};
  const scan_outcome read_failure{failure::read_failed};
  const wait_case cases[] = {
      {"report", report, false, 0, 1},
      {"report in a console of its own", report, true, 0, 1},
      {"failure", std::nullopt, false, 0, 0},
      {"failure in a console of its own", std::nullopt, true, 0, 1},
      {"read failure in a console of its own", read_failure, true, 0, 1},
      {"unwritten failure in a console of its own", std::nullopt, true, 1, 0},
      {"unwritten report", report, true, 1, 0},
  };
  for (const auto& c : cases) {
    recording_output out;
    out.failing_write = c.failing_write;
    recording_input in(c.is_own_console);
    (void)report_outcome(c.outcome, out, &in);
    EXPECT_EQ(in.waits, c.waits) << c.name;
  }
}

TEST(program_wait, a_console_is_its_own_when_it_alone_is_attached_and_reads_from_it) {
  EXPECT_TRUE(is_console_of_one_process(1, true));
  EXPECT_FALSE(is_console_of_one_process(2, true)) << "a cmd window that was open before";
  EXPECT_FALSE(is_console_of_one_process(1, false)) << "input from a pipe or a file";
  EXPECT_FALSE(is_console_of_one_process(0, true)) << "no console at all";
}

TEST_F(program_test, cannot_open_a_directory) {
  std::filesystem::create_directory(path_);
  recording_output out;
  EXPECT_EQ(run_program(path_.c_str(), out, nullptr), exit_failure);
  EXPECT_EQ(out.written, messages::cannot_open);
}

}  // namespace
}  // namespace extreme_rows
