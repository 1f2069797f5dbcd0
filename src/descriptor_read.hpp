// One read of a descriptor with each system's own call: the file's, and standard input's.
#pragma once

#include <cstddef>

namespace extreme_rows {

// The bytes placed in `into`, 0 at the end of input, or a negative count when the read failed.
long long read_descriptor(int descriptor, char* into, std::size_t count);

}  // namespace extreme_rows
