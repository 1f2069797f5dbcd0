// Buffers of bytes that are written before they are read.
#pragma once

#include <cstddef>
#include <memory>

namespace extreme_rows {

// A buffer whose bytes are left uninitialized, as std::make_unique_for_overwrite makes it,
// which LLVM's C++ library lacks before version 16: zeroing a read buffer would cost as much as
// reading into it.
inline std::unique_ptr<char[]> make_byte_buffer(std::size_t size) {
  return std::unique_ptr<char[]>(new char[size]);  // NOLINT(modernize-make-unique)
}

}  // namespace extreme_rows
