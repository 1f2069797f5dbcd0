// Holding the bytes of a token apart from the input buffer.
#include "token.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace extreme_rows {
namespace {

// A long token held from a pipe is one of the few places where the program touches much fresh
// memory. Where the system offers large pages on request, asking for them was measured to cut
// the cost of that first touch to a third; elsewhere the chunk is ordinary memory.
constexpr std::size_t large_page = std::size_t{2} * 1024 * 1024;

}  // namespace

held_bytes::chunk_memory::chunk_memory(std::size_t size) : is_aligned_(size >= large_page) {
  if (!is_aligned_) {
    bytes_ = static_cast<char*>(::operator new(size));
    return;
  }
  bytes_ = static_cast<char*>(::operator new (size, std::align_val_t{large_page}));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: without large pages the memory works the same.
  (void)::madvise(bytes_, size, MADV_HUGEPAGE);
#endif
}

held_bytes::chunk_memory::~chunk_memory() {
  if (bytes_ == nullptr)
    return;
  if (is_aligned_)
    ::operator delete (bytes_, std::align_val_t{large_page});
  else
    ::operator delete(bytes_);
}

void held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    if (chunks_.empty() || size_ == chunks_.back().start + chunks_.back().capacity) {
      const auto wanted = std::max<std::uint64_t>(bytes.size(), size_);
      const auto capacity =
          static_cast<std::size_t>(std::min<std::uint64_t>(wanted, largest_chunk_));
      chunks_.push_back({chunk_memory(capacity), size_, capacity});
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
  const auto after =
      std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                       [](std::uint64_t at, const chunk& c) { return at < c.start; });
  const chunk& holder = *(after - 1);
  const auto within = static_cast<std::size_t>(offset - holder.start);
  const std::uint64_t end = std::min(size_, holder.start + holder.capacity);
  return {holder.bytes.get() + within, static_cast<std::size_t>(end - offset)};
}

}  // namespace extreme_rows
