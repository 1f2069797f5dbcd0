// Reading a descriptor: read on POSIX systems, the C runtime's _read on Windows.
#include "descriptor_read.hpp"

#include <algorithm>
#include <climits>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace extreme_rows {

long long read_descriptor(int descriptor, char* into, std::size_t count) {
#ifdef _WIN32
  // _read takes an unsigned int and returns an int.
  const auto limited = static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX));
  return ::_read(descriptor, into, limited);
#else
  return ::read(descriptor, into, count);
#endif
}

}  // namespace extreme_rows
