// The whole program: open the input, scan it, report, wait for a key; and its exit status.
#pragma once

#include <optional>

#include "console_input.hpp"
#include "scan.hpp"
#include "text_output.hpp"

namespace extreme_rows {

constexpr const char* input_file_name = "liczby.txt";

constexpr int exit_success = 0;
constexpr int exit_failure = 1;

// Ranks the text of `raw`: what follows its byte-order mark, converted where the mark says so.
scan_outcome scan_text(byte_input& raw, const scan_settings& settings = {});

// Runs the program on the file `input_name`, writing to `out`, and waiting for a key on `in`
// (when it is not null) as report_outcome says. Returns the exit status.
int run_program(const char* input_name, text_output& out, console_input* in,
                const scan_settings& settings = {});

// Writes the report of `outcome`, or the message of its failure, to `out`; an empty outcome
// means that the input could not be opened. Then waits for a key on `in` (when it is not null)
// after a report, and after a failure only in a console window of the program's own. Returns
// the exit status: the one place where it is decided.
int report_outcome(const std::optional<scan_outcome>& outcome, text_output& out, console_input* in);

}  // namespace extreme_rows
