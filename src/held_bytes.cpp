// Holding the bytes of a token apart from the read buffer.
#include "held_bytes.hpp"

#include <algorithm>
#include <cassert>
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

// The chunk that holds, or will hold, the byte at `offset`; chunks_.size() past the last.
std::size_t held_bytes::index_of(std::uint64_t offset) const {
  const auto after =
      std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                       [](std::uint64_t at, const chunk& c) { return at < c.start; });
  auto index = static_cast<std::size_t>(after - chunks_.begin());
  assert(index != 0 || chunks_.empty());
  if (index != 0 && offset < chunks_[index - 1].start + chunks_[index - 1].capacity)
    return index - 1;
  return index;
}

std::span<char> held_bytes::room(std::size_t wanted) {
  assert(wanted != 0);
  std::size_t index = index_of(size_);
  if (index == chunks_.size()) {
    const auto grown = std::max<std::uint64_t>(wanted, size_);
    const auto capacity = std::max<std::size_t>(
        static_cast<std::size_t>(std::min<std::uint64_t>(grown, largest_chunk_)), 1);
    chunks_.push_back({chunk_memory(capacity), size_, capacity});
  }
  chunk& holder = chunks_[index];
  const auto used = static_cast<std::size_t>(size_ - holder.start);
  assert(used < holder.capacity);
  return {holder.bytes.get() + used, std::min(wanted, holder.capacity - used)};
}

void held_bytes::commit(std::size_t count) {
  assert(index_of(size_) == index_of(size_ + count - (count != 0 ? 1 : 0)));
  size_ += count;
}

void held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const std::span<char> into = room(bytes.size());
    std::memcpy(into.data(), bytes.data(), into.size());
    commit(into.size());
    bytes = bytes.subspan(into.size());
  }
}

void held_bytes::shrink(std::uint64_t size) {
  assert(size <= size_);
  size_ = size;
}

std::span<const char> held_bytes::piece_at(std::uint64_t offset) const {
  assert(offset < size_);
  const chunk& holder = chunks_[index_of(offset)];
  const auto within = static_cast<std::size_t>(offset - holder.start);
  const std::uint64_t end = std::min(size_, holder.start + holder.capacity);
  return {holder.bytes.get() + within, static_cast<std::size_t>(end - offset)};
}

}  // namespace extreme_rows
