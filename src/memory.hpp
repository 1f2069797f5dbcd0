// Memory for the program's buffers and held bytes, taken without exceptions.
#pragma once

#include <cstddef>
#include <memory>

namespace extreme_rows {

// Null when memory runs out. Not operator new: even its nothrow form throws inside the C++
// runtime, and a throw needs memory too, which may be just what is missing, so that the
// program would end by std::terminate. `alignment` is a power of two.
void* allocate_memory(std::size_t size, std::size_t alignment);
void release_memory(void* bytes);

// Memory of `size` bytes at an address aligned to `alignment`, a power of two and a multiple of
// the page size, for memory that should lie in large pages: mapped by the system itself where
// it can be (POSIX), so that it reserves no more address space than it holds, where the C
// library's aligned allocation of large blocks reserves `size + alignment` for good. Null when
// memory or address space runs out. Given back by release_pages with the same size.
void* allocate_pages(std::size_t size, std::size_t alignment);
void release_pages(void* bytes, std::size_t size);

struct memory_release {
  void operator()(void* bytes) const { release_memory(bytes); }
};

// Memory of trivially destructible objects, given back when it goes out of scope.
template <class T>
using owned_memory = std::unique_ptr<T, memory_release>;

}  // namespace extreme_rows
