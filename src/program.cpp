// The program from start to end: every path out passes through report_outcome.
#include "program.hpp"

#include <cassert>
#include <charconv>
#include <limits>
#include <string_view>

#include "decoded_input.hpp"
#include "file_input.hpp"
#include "messages.hpp"

namespace extreme_rows {
namespace {

// Writes one report line and flushes it, so that each line reaches a console as it is made.
bool write_row_line(text_output& out, std::string_view prefix, int row) {
  // Every digit of an int, and the line end.
  char digits[std::numeric_limits<int>::digits10 + 2];
  const auto converted = std::to_chars(digits, digits + sizeof digits - 1, row);
  assert(converted.ec == std::errc());
  *converted.ptr = '\n';
  const std::string_view number(digits, static_cast<std::size_t>(converted.ptr + 1 - digits));
  return out.write(prefix) && out.write(number) && out.flush();
}

bool write_failure(text_output& out, std::string_view message) {
  return out.write(message) && out.flush();
}

// The message of a scan that found no rows.
std::string_view failure_message(const scan_outcome& outcome) {
  if (outcome.failed == failure::out_of_memory)
    return messages::out_of_memory;
  if (outcome.failed == failure::read_failed)
    return messages::cannot_read;
  assert(outcome.status == scan_status::no_token);
  return messages::no_token;
}

}  // namespace

// The input is seen in place, its mark left out, where the one choice of its source says so;
// else it is read, and decoded where it is converted.
scan_outcome scan_text(byte_input& raw, const scan_settings& settings) {
  decoded_input text(raw, settings.read_size);
  if (const failure failed = text.start(); failed != failure::none)
    return {failed};
#ifndef _WIN32
  if (const file_mapping* mapped =
          raw.map(text.mark_size(), is_converted(text.encoding()), settings.mapping);
      mapped != nullptr)
    return scan_mapped(*mapped, raw, settings);
#endif
  return scan_input(text, settings);
}

int run_program(const char* input_name, text_output& out, console_input* in,
                const scan_settings& settings) {
  file_input file;
  if (!file.open(input_name))
    return report_outcome(std::nullopt, out, in);
  const scan_outcome outcome = scan_text(file, settings);
  // Closed before the wait, so that the file is free to change while the window stays open.
  file.close();
  return report_outcome(outcome, out, in);
}

int report_outcome(const std::optional<scan_outcome>& outcome, text_output& out,
                   console_input* in) {
  if (!outcome || outcome->status != scan_status::found) {
    // Nothing more can be said when even this message cannot be written; a window of the
    // program's own would close on the message before it could be read.
    const std::string_view message = outcome ? failure_message(*outcome) : messages::cannot_open;
    if (write_failure(out, message) && in != nullptr && in->is_own_console())
      in->wait_for_key();
    return exit_failure;
  }
  if (!write_row_line(out, messages::smallest_row_line, outcome->smallest_row) ||
      !write_row_line(out, messages::largest_row_line, outcome->largest_row))
    return exit_failure;
  if (in != nullptr)
    in->wait_for_key();
  return exit_success;
}

}  // namespace extreme_rows
