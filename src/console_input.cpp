// Reading standard input for the wait for a key, with each system's own calls.
#include "console_input.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#else
#include <cstring>

#include <unistd.h>

#include "interrupted_calls.hpp"
#endif

namespace extreme_rows {

#ifdef _WIN32

// The C runtime's buffered read, as ever: at a console it takes the line typed up to Enter.
void standard_input::wait_for_key() { (void)std::fgetc(stdin); }

bool standard_input::is_own_console() const {
  DWORD processes[2];
  const DWORD count = ::GetConsoleProcessList(processes, 2);
  DWORD mode = 0;
  const bool is_console = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  return is_console_of_one_process(count, is_console);
}

#else

namespace {

long read_some(char* into, std::size_t count) {
  return static_cast<long>(retry_interrupted([=] { return ::read(STDIN_FILENO, into, count); }));
}

}  // namespace

void standard_input::wait_for_key() {
  if (::isatty(STDIN_FILENO) == 0) {
    char byte;
    (void)read_some(&byte, 1);
    return;
  }
  // A terminal hands over a line at a time; a terminal in raw mode gives a carriage return
  // for Enter, and a line longer than the buffer comes in several reads.
  char line[256];
  for (;;) {
    const long got = read_some(line, sizeof line);
    if (got <= 0)
      return;
    const auto count = static_cast<std::size_t>(got);
    if (std::memchr(line, '\n', count) != nullptr || std::memchr(line, '\r', count) != nullptr)
      return;
  }
}

bool standard_input::is_own_console() const { return false; }

#endif

}  // namespace extreme_rows
