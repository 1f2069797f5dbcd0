// Comparing tokens and runs of their bytes.
#include "token_order.hpp"

#include <algorithm>
#include <cstring>

namespace extreme_rows {

std::strong_ordering compare_tokens(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return a.size() <=> b.size();
  const run_order order = compare_runs(a.data(), b.data(), a.size());
  return order.sign <=> 0;
}

// memcmp compares bytes as unsigned char whatever the signedness of char, at its own speed;
// where the runs differ, the step that holds the difference is found with memcmp too and only
// that step is searched a byte at a time, since the place of the difference is wanted as well.
run_order compare_runs(const char* a, const char* b, std::size_t count) {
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
