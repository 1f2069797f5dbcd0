// Comparing runs of bytes.
#include "token_order.hpp"

#include <algorithm>
#include <cstring>

namespace extreme_rows {

// memcmp compares bytes as unsigned char whatever the signedness of char, at its own speed;
// where the runs differ, the step that holds the difference is found with memcmp too and only
// that step is searched a byte at a time, since the place of the difference is wanted as well.
mismatch compare_bytes(const char* a, const char* b, std::size_t count) {
  if (std::memcmp(a, b, count) == 0)
    return {0, count};
  constexpr std::size_t step = 256;
  std::size_t at = 0;
  while (count - at > step && std::memcmp(a + at, b + at, step) == 0)
    at += step;
  at = static_cast<std::size_t>(std::mismatch(a + at, a + count, b + at).first - a);
  const auto x = static_cast<unsigned char>(a[at]);
  const auto y = static_cast<unsigned char>(b[at]);
  return {x < y ? -1 : 1, at};
}

}  // namespace extreme_rows
