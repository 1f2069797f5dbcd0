// The SIGBUS handler that turns a page of the input's mapping that cannot be read into zeros
// and a note of the loss, and leaves every other SIGBUS to the action that was there before.
#include "bus_error_guard.hpp"

#ifndef _WIN32

#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cassert>
#include <csignal>
#include <cstdint>

namespace extreme_rows {
namespace {

// What the handler reads: lock-free atomics and plain flags only, which a signal handler may
// touch. Constant-initialized, so there is nothing to construct before main.
std::atomic<std::uintptr_t> guarded_first{0};
std::atomic<std::uintptr_t> guarded_length{0};
std::atomic<bool> is_lost{false};
std::atomic<std::uintptr_t> page_mask{0};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// The action before the handler, written once before the handler can run. Where it ignored
// SIGBUS, a signal sent by a process is ignored still, and the handler stays for the faults.
struct sigaction previous_action;
bool was_ignored = false;
bool is_installed = false;

// A fault of the guarded range, from the system (si_code > 0; a process that sends SIGBUS
// gives 0 or less, and no address).
bool is_guarded_fault(const siginfo_t* info) {
  if (info->si_code <= 0)
    return false;
  // Below the range, the difference wraps around to past its length.
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  return at - guarded_first.load() < guarded_length.load();
}

// Sent to this thread again with what its sender gave (code, pid, uid, value), which Linux
// lets a process do to itself; raise would give the program's own pid and SI_TKILL instead.
// It cannot fail: the thread is this one, the signal valid, and one that is not real-time is
// delivered without its details where no queue entry is left, rather than refused.
void send_again(int signal, siginfo_t* info) {
#if defined(__linux__) && defined(SYS_rt_tgsigqueueinfo)
  (void)::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::syscall(SYS_gettid), signal, info);
#else
  (void)info;
  ::raise(signal);
#endif
}

void on_bus_error(int signal, siginfo_t* info, void* /*context*/) {
  if (is_guarded_fault(info)) {
    // Zeros over the rest of the range, so that neither this access nor a later one in it
    // faults again. mmap is a plain system call; the one thread is here.
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = at & page_mask.load();
    const std::uintptr_t last = guarded_first.load() + guarded_length.load();
    void* zeros = ::mmap(reinterpret_cast<void*>(page), last - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      is_lost.store(true);
      return;
    }
  }
  const bool is_sent = info->si_code <= 0;
  if (is_sent && was_ignored)
    return;
  // The action that was there before, as if this handler had never been: a fault comes again
  // at the access, and a sent signal is sent again, which is blocked here until the handler
  // returns.
  ::sigaction(signal, &previous_action, nullptr);
  if (is_sent)
    send_again(signal, info);
}

// sigaction fails only for a signal that cannot be caught or a handler that is no address, and
// sigprocmask only for a way that is none of its three: neither can fail here.
void install_handler() {
  if (is_installed)
    return;
  // POSIX gives the page size always.
  page_mask.store(~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1));
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  // Restarted, so that a sent SIGBUS that was ignored before ends no call of the program's.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  [[maybe_unused]] const int installed = ::sigaction(SIGBUS, &action, &previous_action);
  assert(installed == 0);
  // A handler that takes the signal's details is an address, never SIG_IGN's value.
  was_ignored = previous_action.sa_handler == SIG_IGN;
  is_installed = true;
}

}  // namespace

void guard_range(const char* first, std::size_t length) {
  install_handler();
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  [[maybe_unused]] const int unblocked = ::sigprocmask(SIG_UNBLOCK, &bus, nullptr);
  assert(unblocked == 0);
  is_lost.store(false);
  guarded_length.store(0);
  guarded_first.store(reinterpret_cast<std::uintptr_t>(first));
  guarded_length.store(length);
}

// Out of the handler's sight before the pages go, so that it never maps over another's.
void unguard_range() { guarded_length.store(0); }

bool is_page_lost() { return is_lost.load(); }

// sigpending fails only for a bad address.
bool is_bus_error_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  [[maybe_unused]] const int asked = ::sigpending(&pending);
  assert(asked == 0);
  return sigismember(&pending, SIGBUS) == 1;
}

}  // namespace extreme_rows

#endif
