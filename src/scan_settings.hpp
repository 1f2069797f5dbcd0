// The sizes and the limit that a scan works with; tests pass smaller ones.
#pragma once

#include <cstddef>

namespace extreme_rows {

// Only the first max_rows tokens of a file are ranked.
constexpr int max_rows = 1000;

// The size of the blocks in which the program reads: small enough to stay in the processor's
// cache, large enough that a read costs little beside its bytes.
constexpr std::size_t default_block_size = std::size_t{256} * 1024;

// Whether a regular file of bytes is seen in place through a mapping or read: as is faster for
// how the system caches it, or, for the tests, always one way.
enum class mapping_choice { when_faster, always, never };

struct scan_settings {
  // The scan's buffer (or block, of a file seen in place), the decoder's raw reads and the runs
  // read again by offset.
  std::size_t read_size = default_block_size;
  // From a seekable input that is read (a regular file whose pages are cached small, or on
  // Windows, or one that the system refuses to map), each extreme holds up to this many of its
  // first bytes; the rest is read again by offset. This bounds what such an input costs in
  // memory, two of them well within 64 MiB, and is long enough that a long token that ties an
  // extreme costs little more than its own bytes.
  std::size_t keep_limit = std::size_t{16} * 1024 * 1024;
  // Held bytes are kept in chunks of this size: the size of a large page.
  std::size_t chunk_size = std::size_t{2} * 1024 * 1024;
  // Of a file seen in place, the pages behind the scan are given back each time it has seen
  // this many more bytes, but for the first resident_limit bytes of the extremes and of the token
  // that goes on, which are compared again: this bounds what a mapped file costs in memory.
  std::size_t release_step = std::size_t{8} * 1024 * 1024;
  std::size_t resident_limit = std::size_t{8} * 1024 * 1024;
  // Of a file seen in place, the pages this far ahead of the scan are mapped in one call,
  // rather than at a fault for every few.
  std::size_t populate_step = std::size_t{4} * 1024 * 1024;
  // Tokens are compared with extremes at least this long before their end is found, so that
  // the bytes that match need no search for a separator; for shorter ones the search is cheap.
  std::size_t match_ahead_length = 4096;
  int row_limit = max_rows;
  mapping_choice mapping = mapping_choice::when_faster;
};

}  // namespace extreme_rows
