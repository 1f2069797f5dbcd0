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

struct memory_release {
  void operator()(void* bytes) const { release_memory(bytes); }
};

// Memory of trivially destructible objects, given back when it goes out of scope.
template <class T>
using owned_memory = std::unique_ptr<T, memory_release>;

}  // namespace extreme_rows
