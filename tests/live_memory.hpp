// The memory that the program has taken and not given back yet, as the unit tests' wrapped
// allocator counts it.
#pragma once

#include <cstddef>

namespace extreme_rows::testing {

std::size_t live_bytes();

}  // namespace extreme_rows::testing
