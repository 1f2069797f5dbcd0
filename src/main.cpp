// extreme_rows: prints the rows of the smallest and of the largest of the first 1000 numbers
// in liczby.txt, comparing them as strings of digits of any length.
#include <cstdio>

#include "program.hpp"

int main() {
  extreme_rows::stdio_output out(stdout);
  return extreme_rows::run_program(extreme_rows::input_file_name, out, stdin);
}
