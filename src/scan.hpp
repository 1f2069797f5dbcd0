// The scan of one input: takes it in blocks, read or seen in place, splits them into tokens
// and ranks the first rows.
#pragma once

#include "block_source.hpp"
#include "failure.hpp"
#include "input_source.hpp"
#include "kept_bytes.hpp"
#include "mapped_input.hpp"
#include "scan_settings.hpp"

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

// Ranks the first settings.row_limit tokens of `input`, read in blocks, the extremes held. A
// regular file that has been written to by the end of the scan gives read_failed, as a failed
// read does.
scan_outcome scan_input(input_source& input, const scan_settings& settings = {});

// The same for bytes seen in place, through a mapping.
scan_outcome scan_mapped(mapped_input& input, const scan_settings& settings = {});

// The scan itself: blocks from `blocks`, the extremes' bytes in `kept`.
scan_outcome scan_blocks(block_source& blocks, kept_bytes& kept, const scan_settings& settings);

}  // namespace extreme_rows
