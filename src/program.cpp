// The program from start to end. Every path out passes through run_program, which alone
// decides the exit status.
#include "program.hpp"

#include <charconv>
#include <string_view>

#include "file_input.hpp"
#include "messages.hpp"

namespace extreme_rows {
namespace {

// Writes one report line and flushes it, so that each line reaches a console as it is made.
bool write_row_line(text_output& out, std::string_view prefix, int row) {
  char digits[16];
  const auto converted = std::to_chars(digits, digits + sizeof digits, row);
  if (converted.ec != std::errc())
    return false;
  *converted.ptr = '\n';
  const std::string_view number(digits, static_cast<std::size_t>(converted.ptr + 1 - digits));
  return out.write(prefix) && out.write(number) && out.flush();
}

bool write_failure(text_output& out, std::string_view message) {
  return out.write(message) && out.flush();
}

std::string_view failure_message(scan_status status) {
  switch (status) {
    case scan_status::cannot_open:
      return messages::cannot_open;
    case scan_status::no_token:
      return messages::no_number;
    case scan_status::read_failed:
      return messages::cannot_read;
    case scan_status::out_of_memory:
      return messages::out_of_memory;
    case scan_status::found:
      break;
  }
  return messages::cannot_read;
}

}  // namespace

int run_program(const char* input_name, text_output& out, console_input* in,
                const scan_settings& settings) {
  file_input input;
  if (!input.open(input_name))
    return report_outcome({scan_status::cannot_open}, out, in);
  const scan_outcome outcome = find_extreme_rows(input, settings);
  // Closed before the wait, so that the file is free to change while the window stays open.
  input.close();
  return report_outcome(outcome, out, in);
}

int report_outcome(const scan_outcome& outcome, text_output& out, console_input* in) {
  if (outcome.status != scan_status::found) {
    // Nothing more can be said when even this message cannot be written; a window of the
    // program's own would close on the message before it could be read.
    if (write_failure(out, failure_message(outcome.status)) && in != nullptr &&
        in->is_console_of_its_own())
      in->wait_for_key();
    return exit_failure;
  }
  if (!write_row_line(out, messages::smallest_row_line, outcome.smallest_row) ||
      !write_row_line(out, messages::largest_row_line, outcome.largest_row))
    return exit_failure;
  if (in != nullptr)
    in->wait_for_key();
  return exit_success;
}

}  // namespace extreme_rows
