// The program's memory: one place where it is taken and given back, in the C library's aligned
// form, which reports running out by a null pointer, or for large pages mapped by the system.
#include "memory.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace extreme_rows {

void* allocate_memory(std::size_t size, std::size_t alignment) {
  assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
  // Half the address space is more than any system gives; and a C runtime that adds the
  // alignment to the size without a check (Wine's _aligned_malloc) would give a small block.
  if (size > SIZE_MAX / 2)
    return nullptr;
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

#ifdef _WIN32

void* allocate_pages(std::size_t size, std::size_t alignment) {
  return allocate_memory(size, alignment);
}

void release_pages(void* bytes, std::size_t /*size*/) { release_memory(bytes); }

#else

namespace {

// Whole pages: the system maps and unmaps no less. POSIX gives the page size always.
std::size_t in_pages(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

// More than asked is mapped, then cut to the aligned part: the first mapping that the system
// gives need not be aligned, on kernels before 6.7 above all. Unmapping a part of a mapping that
// this program made cannot fail but for want of memory to split it, which leaves the part
// mapped and unused; a part of no bytes is refused, and so left as it is.
void* allocate_pages(std::size_t size, std::size_t alignment) {
  assert(alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= SIZE_MAX / 4);
  // Half the address space, with its alignment, is more than any system maps; so no sum below
  // overflows.
  if (size > SIZE_MAX / 2)
    return nullptr;
  size = in_pages(std::max<std::size_t>(size, 1));
  void* wide =
      ::mmap(nullptr, size + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (wide == MAP_FAILED)
    return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(wide);
  const std::uintptr_t aligned = (first + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  (void)::munmap(wide, aligned - first);
  (void)::munmap(reinterpret_cast<void*>(aligned + size), first + alignment - aligned);
  return reinterpret_cast<void*>(aligned);
}

void release_pages(void* bytes, std::size_t size) {
  // What allocate_pages mapped, and nothing else: it cannot fail.
  (void)::munmap(bytes, in_pages(std::max<std::size_t>(size, 1)));
}

#endif

}  // namespace extreme_rows
