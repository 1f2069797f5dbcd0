// Holding the bytes of a token apart from the input buffer.
#include "token.hpp"

#include <algorithm>
#include <cstring>

namespace extreme_rows {

void held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const std::size_t used = static_cast<std::size_t>(size_ % chunk_size_);
    if (used == 0)
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunk_size_));
    const std::size_t count = std::min(bytes.size(), chunk_size_ - used);
    std::memcpy(chunks_.back().get() + used, bytes.data(), count);
    size_ += count;
    bytes = bytes.subspan(count);
  }
}

std::span<const char> held_bytes::piece_at(std::uint64_t offset) const {
  const std::uint64_t chunk = offset / chunk_size_;
  const std::size_t within = static_cast<std::size_t>(offset % chunk_size_);
  const std::uint64_t chunk_end = std::min(size_, (chunk + 1) * chunk_size_);
  const char* first = chunks_[static_cast<std::size_t>(chunk)].get() + within;
  return {first, static_cast<std::size_t>(chunk_end - offset)};
}

}  // namespace extreme_rows
