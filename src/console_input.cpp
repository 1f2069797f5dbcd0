// Reading standard input for the wait for a key, with each system's own calls.
#include "console_input.hpp"

#include "descriptor_read.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <cstring>

#include <unistd.h>
#endif

namespace extreme_rows {

#ifdef _WIN32

namespace {

bool is_input_a_console() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

// At a console the C runtime's read takes the line typed up to Enter. Anything else (a pipe, a
// file) gives exactly one byte to an unbuffered read, where the buffered one would take 4 KiB
// of a file or all that a pipe holds.
void standard_input::wait_for_key() {
  if (is_input_a_console()) {
    (void)std::fgetc(stdin);
    return;
  }
  char byte;
  (void)read_descriptor(0, &byte, 1);
}

bool standard_input::is_own_console() const {
  DWORD processes[2];
  const DWORD count = ::GetConsoleProcessList(processes, 2);
  return is_console_of_one_process(count, is_input_a_console());
}

#else

void standard_input::wait_for_key() {
  if (::isatty(STDIN_FILENO) == 0) {
    char byte;
    (void)read_descriptor(STDIN_FILENO, &byte, 1);
    return;
  }
  // A terminal hands over a line at a time; a terminal in raw mode gives a carriage return
  // for Enter, and a line longer than the buffer comes in several reads.
  char line[256];
  for (;;) {
    const long long got = read_descriptor(STDIN_FILENO, line, sizeof line);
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
