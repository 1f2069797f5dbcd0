// System calls that a signal can interrupt before they do anything (EINTR) are made again.
#pragma once

#include <cerrno>

namespace extreme_rows {

// Makes `call` until it does not fail with EINTR; returns what the last call returned.
template <class Call>
auto retry_interrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR)
    result = call();
  return result;
}

}  // namespace extreme_rows
