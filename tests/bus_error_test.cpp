// The SIGBUS handler of a file seen in place: a page lost under the scan ends it with the read
// failure, in its block or at the end, whatever mask the program inherits; every other SIGBUS
// has the effect that it would have without the handler. (Left out under qemu-user, which does
// not hand the program the SIGBUS of a mapped file that shrank.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "bus_error_guard.hpp"
#include "file_input.hpp"
#include "in_place.hpp"
#include "memory_input.hpp"
#include "scan.hpp"
#include "scratch.hpp"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace extreme_rows {
namespace {

using bus_error_test = testing::scratch_test;

// 900 rows of 30 digits, over seven pages: the scan goes on to the end, past the row limit.
std::string rows_over_pages() {
  std::string text;
  for (int i = 1; i <= 900; ++i)
    text += std::to_string(100000000000000000 + i) + std::string(12, '7') + "\n";
  return text;
}

// Nothing else tells of the loss here: the input counts as unchanged, so the lost page alone
// must fail the scan, at the next block, rather than rank the zeros that the handler mapped.
TEST(bus_error, a_page_lost_under_the_scan_ends_it_at_the_next_block) {
  const std::string bytes = rows_over_pages();
  for (const std::size_t shrunk : {std::size_t{0}, std::size_t{4096}, std::size_t{12288}}) {
    testing::memory_input input(bytes);
    int blocks = 0;
    const scan_outcome got = testing::scan_in_place(
        input, {.read_size = 4096}, 2, [&] { input.shrink_mapped_file(shrunk); }, &blocks);
    EXPECT_EQ(got.failed, failure::read_failed) << "shrunk to " << shrunk;
    EXPECT_TRUE(input.mapping().is_page_lost()) << "shrunk to " << shrunk;
    EXPECT_LE(blocks, static_cast<int>(shrunk / 4096) + 3) << "shrunk to " << shrunk;
  }
}

// The 1000th token ends a byte before a page that is lost: the separator search reads a few
// bytes past it, which raises the fault, and the scan ends at the row limit inside the block.
// Only the check at the end sees the loss there.
TEST(bus_error, the_check_at_the_end_sees_a_page_lost_in_the_last_block) {
  std::string bytes = std::string(2097, '5') + "\n";
  for (int row = 2; row < 1000; ++row)
    bytes += "1\n";
  bytes += "7\n";
  ASSERT_EQ(bytes.size(), 4096U);
  for (int i = 0; i < 100; ++i)
    bytes += "9\n";
  testing::memory_input input(bytes);
  const scan_outcome got = testing::scan_in_place(input, {.read_size = 65536}, 1,
                                                  [&] { input.shrink_mapped_file(4096); });
  EXPECT_EQ(got.failed, failure::read_failed);
}

// The program's file, mapped as the program maps it, then `then` in a child process whose end
// the test checks.
class mapped_file_test : public bus_error_test {
 protected:
  // Each child runs the test binary afresh, so that no handler installed by an earlier test in
  // this process comes with it: the program installs it once, as it starts.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_input(rows_over_pages());
  }

  // The action of SIGBUS that a program starts with, unless it is ignored: the sanitizers'
  // handler in their builds would otherwise be the action that the program's handler leaves a
  // SIGBUS to.
  static void starts_as_the_program_does() { (void)std::signal(SIGBUS, SIG_DFL); }

  // Maps liczby.txt in place; false when that cannot be done.
  bool map_it(file_input& file) {
    return file.open(path_.c_str()) && file.map(0, false, mapping_choice::always) != nullptr;
  }

  // Scans the mapped file with a truncation before the second block; the outcome.
  scan_outcome scan_shrunk(file_input& file) {
    const file_mapping* mapping = file.map(0, false, mapping_choice::always);
    if (mapping == nullptr)
      return {};
    return testing::scan_in_place(*mapping, file, {.read_size = 4096}, 2,
                                  [this] { std::filesystem::resize_file(path_, 100); });
  }
};

using mapped_file_death_test = mapped_file_test;

// A SIGBUS sent by a process (raise, kill, sigqueue) is no page of the file: it ends the
// program, as it would without the handler, which must neither swallow it nor take it for a
// lost page, even where the data that it carries reads as an address in the mapping.
enum class sending { raise, kill, queued_with_an_address, user_with_an_address };

TEST_F(mapped_file_death_test, a_sent_sigbus_ends_the_program) {
  const auto send = [this](sending how) {
    starts_as_the_program_does();
    file_input file;
    const file_mapping* mapping =
        file.open(path_.c_str()) ? file.map(0, false, mapping_choice::always) : nullptr;
    if (mapping == nullptr)
      std::_Exit(2);
    switch (how) {
      case sending::raise:
        std::raise(SIGBUS);
        break;
      case sending::kill:
        ::kill(::getpid(), SIGBUS);
        break;
      case sending::queued_with_an_address:
      case sending::user_with_an_address: {
        siginfo_t info = {};
        info.si_signo = SIGBUS;
        info.si_code = how == sending::user_with_an_address ? SI_USER : SI_QUEUE;
        // The sender's data shares its place with a fault's address.
        info.si_addr = const_cast<char*>(mapping->text().data() + 4096);
        ::syscall(SYS_rt_sigqueueinfo, ::getpid(), SIGBUS, &info);
        break;
      }
    }
    std::_Exit(is_page_lost() ? 3 : 0);
  };
  EXPECT_EXIT(send(sending::raise), ::testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(send(sending::kill), ::testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(send(sending::queued_with_an_address), ::testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(send(sending::user_with_an_address), ::testing::KilledBySignal(SIGBUS), "");
}

// Where SIGBUS was ignored before, a sent one is ignored still, and the handler stays for the
// faults that it serves: a truncation after it gives the read failure.
TEST_F(mapped_file_death_test, a_sent_sigbus_ignored_before_leaves_the_handler) {
  EXPECT_EXIT(
      {
        (void)std::signal(SIGBUS, SIG_IGN);
        file_input file;
        if (!map_it(file))
          std::_Exit(2);
        std::raise(SIGBUS);
        // exit, not _Exit, here and below, so that a coverage build writes its counts.
        std::exit(scan_shrunk(file).failed == failure::read_failed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A fault in another mapping, outside the file's, is not the file's: the program dies of it,
// as without the handler, rather than see zeros there or fault for ever, also where SIGBUS was
// ignored before (the system delivers a fault whatever its action). So does one in a mapping
// made where the file's was, once that is gone.
enum class other_mapping { anywhere, anywhere_ignored, where_the_file_was };

TEST_F(mapped_file_death_test, a_fault_in_another_mapping_ends_the_program) {
  const std::string other = path_ + ".other";
  std::ofstream(other, std::ios::binary) << std::string(8192, '7');
  const auto meet = [&](other_mapping where) {
    // A fault taken again for ever ends by the alarm, not by SIGBUS.
    ::alarm(10);
    if (where == other_mapping::anywhere_ignored)
      (void)std::signal(SIGBUS, SIG_IGN);
    else
      starts_as_the_program_does();
    file_input file;
    if (!map_it(file))
      std::_Exit(2);
    void* at = nullptr;
    int flags = MAP_PRIVATE;
    if (where == other_mapping::where_the_file_was) {
      at = const_cast<char*>(file.map(0, false, mapping_choice::always)->text().data());
      file.close();
      flags |= MAP_FIXED_NOREPLACE;
    }
    const int descriptor = ::open(other.c_str(), O_RDONLY);
    void* bytes = ::mmap(at, 8192, PROT_READ, flags, descriptor, 0);
    if (bytes == MAP_FAILED || (at != nullptr && bytes != at) ||
        ::ftruncate(::open(other.c_str(), O_WRONLY), 0) != 0)
      std::_Exit(2);
    const volatile char* page = static_cast<const char*>(bytes) + 4096;
    (void)*page;
    std::_Exit(is_page_lost() ? 3 : 0);
  };
  for (const auto where : {other_mapping::anywhere, other_mapping::anywhere_ignored,
                           other_mapping::where_the_file_was})
    EXPECT_EXIT(meet(where), ::testing::KilledBySignal(SIGBUS), "") << static_cast<int>(where);
}

// Where a handler of its own was there before (as in a program that the sanitizers run), a
// SIGBUS that is not a fault of the mapping goes to it: a sent one at once, a fault of another
// mapping when the access comes again. The handler here ends the child normally, by a code.
extern "C" void on_bus_error_before(int /*signal*/) { std::exit(42); }

TEST_F(mapped_file_death_test, leaves_a_sigbus_to_the_handler_that_was_there_before) {
  const std::string other = path_ + ".other";
  std::ofstream(other, std::ios::binary) << std::string(8192, '7');
  const auto meet = [&](bool is_sent) {
    (void)std::signal(SIGBUS, on_bus_error_before);
    file_input file;
    if (!map_it(file))
      std::_Exit(2);
    if (is_sent)
      std::raise(SIGBUS);
    const int descriptor = ::open(other.c_str(), O_RDONLY);
    void* bytes = ::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (bytes == MAP_FAILED || ::truncate(other.c_str(), 0) != 0)
      std::_Exit(2);
    const volatile char* page = static_cast<const char*>(bytes) + 4096;
    (void)*page;
    std::_Exit(3);
  };
  EXPECT_EXIT(meet(true), ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(meet(false), ::testing::ExitedWithCode(42), "");
}

// A SIGBUS that a parent left blocked and pending would be delivered, and end the program, once
// the guard unblocks it: such a file is read, so that it has the fate of every file read.
TEST_F(mapped_file_death_test, a_pending_sigbus_has_the_file_read) {
  EXPECT_EXIT(
      {
        starts_as_the_program_does();
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        ::sigprocmask(SIG_BLOCK, &bus, nullptr);
        std::raise(SIGBUS);
        file_input file;
        if (!file.open(path_.c_str()))
          std::_Exit(2);
        const bool is_read = file.map(0, false, mapping_choice::always) == nullptr &&
                             file.path() == scan_path::read_bus_error_pending;
        std::exit(is_read ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A SIGBUS that another process sends reaches the handler that was there before with what the
// sender gave it: its code, its pid and its value.
extern "C" void on_queued_bus_error(int /*signal*/, siginfo_t* info, void* /*context*/) {
  const char* expected = std::getenv("EXPECTED_SENDER");
  const bool is_senders = info->si_code == SI_QUEUE && info->si_value.sival_int == 77 &&
                          expected != nullptr && info->si_pid == std::atoi(expected);
  std::_Exit(is_senders ? 42 : 43);
}

TEST_F(mapped_file_death_test, a_sent_sigbus_keeps_its_senders_details) {
  EXPECT_EXIT(
      {
        struct sigaction before = {};
        before.sa_sigaction = on_queued_bus_error;
        before.sa_flags = SA_SIGINFO;
        sigemptyset(&before.sa_mask);
        ::sigaction(SIGBUS, &before, nullptr);
        file_input file;
        if (!map_it(file))
          std::_Exit(2);
        const pid_t program = ::getpid();
        int ready[2];
        if (::pipe(ready) != 0)
          std::_Exit(2);
        const pid_t sender = ::fork();
        if (sender == 0) {
          char go = 0;
          (void)::read(ready[0], &go, 1);
          ::sigqueue(program, SIGBUS, sigval{.sival_int = 77});
          std::_Exit(0);
        }
        ::setenv("EXPECTED_SENDER", std::to_string(sender).c_str(), 1);
        (void)::write(ready[1], "x", 1);
        for (;;)
          ::pause();
      },
      ::testing::ExitedWithCode(42), "");
}

// Where SIGBUS was ignored before, a sent one that the handler passes over ends no call of the
// program's, as the wait for a key after a scan in place.
TEST_F(mapped_file_death_test, an_ignored_sigbus_ends_no_call) {
  EXPECT_EXIT(
      {
        (void)std::signal(SIGBUS, SIG_IGN);
        file_input file;
        if (!map_it(file))
          std::_Exit(2);
        const pid_t program = ::getpid();
        int key[2];
        if (::pipe(key) != 0)
          std::_Exit(2);
        if (::fork() == 0) {
          ::usleep(100 * 1000);
          ::kill(program, SIGBUS);
          ::usleep(100 * 1000);
          (void)::write(key[1], "x", 1);
          std::_Exit(0);
        }
        char got = 0;
        std::exit(::read(key[0], &got, 1) == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A blocked SIGBUS is delivered at a fault to its default action, which would end the program:
// the handler unblocks it, whatever mask the program inherited.
TEST_F(mapped_file_death_test, a_page_lost_with_sigbus_blocked_gives_the_read_failure) {
  EXPECT_EXIT(
      {
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        ::sigprocmask(SIG_BLOCK, &bus, nullptr);
        file_input file;
        if (!file.open(path_.c_str()))
          std::_Exit(2);
        std::exit(scan_shrunk(file).failed == failure::read_failed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace extreme_rows

#endif
