// The program's memory: one place where it is taken and given back, in the C library's aligned
// form, which reports running out by a null pointer.
#include "memory.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace extreme_rows {

void* allocate_memory(std::size_t size, std::size_t alignment) {
  assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
  // posix_memalign takes multiples of the size of a pointer, and no size of 0.
  alignment = std::max(alignment, sizeof(void*));
  size = std::max<std::size_t>(size, 1);
#ifdef _WIN32
  return ::_aligned_malloc(size, alignment);
#else
  void* bytes = nullptr;
  return ::posix_memalign(&bytes, alignment, size) == 0 ? bytes : nullptr;
#endif
}

void release_memory(void* bytes) {
#ifdef _WIN32
  ::_aligned_free(bytes);
#else
  std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc): what posix_memalign gave
#endif
}

}  // namespace extreme_rows
