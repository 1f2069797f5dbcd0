// One read of a descriptor with each system's own call: the file's, and standard input's.
#pragma once

#include <cstddef>

namespace extreme_rows {

// The bytes placed in `into`, 0 at the end of input, or a negative count when the read failed.
long long read_descriptor(int descriptor, char* into, std::size_t count);

// A read of a regular file that fails whole, as a block that reaches a part of the file that
// cannot be read does (a failing sector, a file system's daemon that fails a request whole), is
// tried again for half as much, and so on down to a byte: so the bytes before the failure are
// read, as they are where the file is seen in place, and the failure comes only where it lies.
// `read_some` is a call like read_descriptor's over (into, count).
template <class read_function>
long long read_or_less(read_function&& read_some, char* into, std::size_t count) {
  long long got = read_some(into, count);
  while (got < 0 && count > 1) {
    count /= 2;
    got = read_some(into, count);
  }
  return got;
}

}  // namespace extreme_rows
