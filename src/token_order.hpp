// The order of two runs of bytes of one length, byte by byte, each byte taken as an unsigned
// value; with the order by length first, it is the order of two tokens.
#pragma once

#include <cstddef>
#include <cstdint>

namespace extreme_rows {

// How a run compares with another of its length: the sign at the first difference (0 when
// there is none), and the length of the common prefix (all of the run when the sign is 0).
struct mismatch {
  int sign = 0;
  std::uint64_t common_prefix = 0;
};

mismatch compare_bytes(const char* a, const char* b, std::size_t count);

}  // namespace extreme_rows
