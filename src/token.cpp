// Holding the bytes of a token apart from the input buffer.
#include "token.hpp"

#include <algorithm>
#include <cstring>

namespace extreme_rows {

void held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    if (chunks_.empty() || size_ == chunks_.back().start + chunks_.back().capacity) {
      const auto wanted = std::max<std::uint64_t>(bytes.size(), size_);
      const auto capacity =
          static_cast<std::size_t>(std::min<std::uint64_t>(wanted, largest_chunk_));
      auto bytes_of_chunk = std::make_unique_for_overwrite<char[]>(capacity);
      chunks_.push_back({std::move(bytes_of_chunk), size_, capacity});
    }
    chunk& last = chunks_.back();
    const auto used = static_cast<std::size_t>(size_ - last.start);
    const std::size_t count = std::min(bytes.size(), last.capacity - used);
    std::memcpy(last.bytes.get() + used, bytes.data(), count);
    size_ += count;
    bytes = bytes.subspan(count);
  }
}

std::span<const char> held_bytes::piece_at(std::uint64_t offset) const {
  const auto after = std::upper_bound(
      chunks_.begin(), chunks_.end(), offset,
      [](std::uint64_t at, const chunk& c) { return at < c.start; });
  const chunk& holder = *(after - 1);
  const auto within = static_cast<std::size_t>(offset - holder.start);
  const std::uint64_t end = std::min(size_, holder.start + holder.capacity);
  return {holder.bytes.get() + within, static_cast<std::size_t>(end - offset)};
}

}  // namespace extreme_rows
