// Aligned memory from the C library: posix_memalign, or _aligned_malloc on Windows.
#pragma once

#include <cstddef>

namespace extreme_rows {

// Null when memory runs out; `alignment` is a power of two. Given back by release_aligned.
void* allocate_aligned(std::size_t size, std::size_t alignment);
void release_aligned(void* bytes);

}  // namespace extreme_rows
