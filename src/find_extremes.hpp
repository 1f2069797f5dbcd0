// The scan of one input: reads it in blocks, splits them into tokens and ranks the first rows.
#pragma once

#include <cstddef>

#include "input_source.hpp"

namespace extreme_rows {

// What became of a scan; cannot_open is for the caller that opens the input, since a scan
// starts from an input that is open.
enum class scan_status { found, cannot_open, no_token, read_failed, out_of_memory };

struct scan_outcome {
  scan_status status = scan_status::found;
  int smallest_row = 0;  // 1-based; set when status is found
  int largest_row = 0;
};

struct scan_settings {
  // Reads go to one buffer of this size, small enough to stay in the processor's cache.
  std::size_t read_size = std::size_t{256} * 1024;
  // From an input that can be read again (a regular file), the smallest and the largest token
  // each hold up to this many of their first bytes in memory, so that later tokens are compared
  // with them as they pass; the rest is read again only for a token of the same length. This
  // bounds the memory that such an input costs, whatever its tokens.
  std::size_t keep_limit = std::size_t{8} * 1024 * 1024;
  // Held bytes are kept in chunks of up to this size.
  std::size_t held_chunk = std::size_t{64} * 1024 * 1024;
};

scan_outcome find_extreme_rows(input_source& input, const scan_settings& settings = {});

}  // namespace extreme_rows
