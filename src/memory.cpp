// The program's memory: one place where it is taken and given back, which tests replace to
// make any allocation fail.
#include "memory.hpp"

#include "aligned_memory.hpp"

namespace extreme_rows {

void* allocate_memory(std::size_t size, std::size_t alignment) {
  return allocate_aligned(size, alignment);
}

void release_memory(void* bytes) { release_aligned(bytes); }

}  // namespace extreme_rows
