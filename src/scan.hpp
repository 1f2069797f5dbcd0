// The scan of one input: takes it in blocks, read or seen in place, splits them into tokens
// and ranks the first rows.
#pragma once

#include "byte_input.hpp"
#include "failure.hpp"
#include "file_mapping.hpp"
#include "scan_settings.hpp"
#include "scan_source.hpp"

namespace extreme_rows {

// What a scan that went on to its end found.
enum class scan_status { found, no_token };

// A scan that could not go on says only why; `status` is then no_token, and no rows are set.
struct scan_outcome {
  failure failed = failure::none;
  scan_status status = scan_status::no_token;
  int smallest_row = 0;  // 1-based; set when status is found
  int largest_row = 0;
};

// Ranks the first settings.row_limit tokens of `source`. Rows are given only where the source
// finds at the end that what it handed out is one version of the input.
scan_outcome scan_source_of(scan_source& source, const scan_settings& settings);

// Ranks the first tokens of `input`, read in blocks, the extremes held.
scan_outcome scan_input(byte_input& input, const scan_settings& settings = {});

#ifndef _WIN32
// The same for the text of `file` seen in place, through its mapping.
scan_outcome scan_mapped(const file_mapping& mapping, byte_input& file,
                         const scan_settings& settings = {});
#endif

}  // namespace extreme_rows
