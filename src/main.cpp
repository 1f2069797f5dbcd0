// extreme_rows: prints the rows of the smallest and of the largest of the first 1000 numbers
// in liczby.txt, comparing them as strings of digits of any length.
#include <csignal>
#include <cstdio>

#include "console_input.hpp"
#include "program.hpp"

int main() {
  // A reader that has gone, or a file-size limit, must fail the write, which gives status 1,
  // rather than end the program with a signal.
#ifdef SIGPIPE
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  extreme_rows::stdio_output out(stdout);
  extreme_rows::standard_input in;
  return extreme_rows::run_program(extreme_rows::input_file_name, out, &in);
}
