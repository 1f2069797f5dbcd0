// The scan of one input: reads it in blocks, splits them into tokens and ranks the first rows.
#pragma once

#include <cstddef>

#include "input_source.hpp"

namespace extreme_rows {

enum class scan_status { found, no_token, read_failed, out_of_memory };

struct scan_outcome {
  scan_status status = scan_status::found;
  int smallest_row = 0;  // 1-based; set when status is found
  int largest_row = 0;
};

struct scan_settings {
  std::size_t read_size = 256 * 1024;
  // A token up to this long stays in the input buffer while it is read, so that it can be
  // ranked and kept without reading it twice. A longer one is known by its place when the input
  // can be read again, and held apart from the buffer otherwise. Three such tokens (the one
  // being read and the two kept) bound the memory that a regular file costs.
  std::size_t keep_limit = 8 * 1024 * 1024;
  // The size of the pieces in which a long token is held apart.
  std::size_t held_chunk = 1024 * 1024;
};

scan_outcome find_extreme_rows(input_source& input, const scan_settings& settings = {});

}  // namespace extreme_rows
