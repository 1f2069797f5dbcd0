// The scan of one input: reads it in blocks, splits them into tokens and ranks the first rows.
#pragma once

#include <cstddef>

#include "extremes_tracker.hpp"
#include "input_source.hpp"

namespace extreme_rows {

enum class scan_status { found, no_token, read_failed, out_of_memory };

struct scan_outcome {
  scan_status status = scan_status::found;
  int smallest_row = 0;  // 1-based; set when status is found
  int largest_row = 0;
};

struct scan_settings {
  // Reads go to one buffer of this size; the decoder's raw reads and the reads again by offset
  // take blocks of this size too.
  std::size_t read_size = default_block_size;
  // From a seekable input (a regular file), the smallest and the largest token each hold up to
  // this many of their first bytes in memory, so that later tokens are compared with them as
  // they pass; the rest is read again only for a token of the same length. This bounds the
  // memory that such an input costs, whatever its tokens.
  std::size_t keep_limit = std::size_t{8} * 1024 * 1024;
  // Held bytes are kept in chunks of this size: the size of a large page, which a long token
  // held from a pipe asks for.
  std::size_t chunk_size = std::size_t{2} * 1024 * 1024;
  // Only the first this many tokens are ranked: max_rows, for the program.
  int row_limit = max_rows;
};

// Ranks the first settings.row_limit tokens of `input`. A regular file that has been written to
// by the end of the scan gives read_failed, as a failed read does.
scan_outcome scan_input(input_source& input, const scan_settings& settings = {});

}  // namespace extreme_rows
