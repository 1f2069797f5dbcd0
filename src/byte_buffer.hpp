// Buffers of bytes that are written before they are read.
#pragma once

#include <cstddef>

#include "memory.hpp"

namespace extreme_rows {

// Read buffers start on a page, so that a read at a page-aligned file offset lands in step
// with its buffer: without fast string copies the kernel copies far slower out of step.
constexpr std::size_t page_size = 4096;

using byte_buffer = owned_memory<char[]>;

// Null when memory runs out. The bytes are left uninitialized: zeroing a read buffer would
// cost as much as reading into it.
inline byte_buffer make_byte_buffer(std::size_t size) {
  return byte_buffer(static_cast<char*>(allocate_memory(size, page_size)));
}

}  // namespace extreme_rows
