// Holding the bytes of a token apart from the read buffer.
#include "held_bytes.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace extreme_rows {
namespace {

// A long token held from a pipe touches much fresh memory: large pages make that first touch
// and every comparison with the held bytes cheaper. A hold's first chunk stays in small pages
// unless it is filled whole at once, so that a short token costs only the pages it touches.
constexpr std::size_t large_page = std::size_t{2} * 1024 * 1024;

}  // namespace

failure chunk_table::add(owned_memory<char[]> chunk) {
  assert(chunk);
  if (count_ == capacity_) {
    const std::size_t capacity = 2 * capacity_ + 1;
    owned_memory<char*[]> grown(
        static_cast<char**>(allocate_memory(capacity * sizeof(char*), alignof(char*))));
    if (!grown)
      return failure::out_of_memory;
    std::copy(chunks_.get(), chunks_.get() + count_, grown.get());
    chunks_ = std::move(grown);
    capacity_ = capacity;
  }
  chunks_[count_++] = chunk.release();
  return failure::none;
}

void chunk_table::drop_from(std::size_t index) {
  for (std::size_t i = index; i < count_; ++i)
    release_memory(chunks_[i]);
  count_ = std::min(index, count_);
}

// `known_size` is the size that the hold is known to reach: only a hold longer than a chunk
// starts its chunks on a large page, which costs address space beside them.
failure held_bytes::add_chunk(std::uint64_t known_size) {
  const bool is_large = chunk_size_ >= large_page && known_size > chunk_size_;
  owned_memory<char[]> bytes(static_cast<char*>(
      allocate_memory(chunk_size_, is_large ? large_page : alignof(std::max_align_t))));
  if (!bytes)
    return failure::out_of_memory;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: without large pages the memory works the same.
  if (is_large)
    (void)::madvise(bytes.get(), chunk_size_, MADV_HUGEPAGE);
#endif
  return chunks_.add(std::move(bytes));
}

failure held_bytes::reserve(std::uint64_t size) {
  while (chunks_.size() * std::uint64_t{chunk_size_} < size) {
    if (const failure failed = add_chunk(size); failed != failure::none)
      return failed;
  }
  return failure::none;
}

failure held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const auto index = static_cast<std::size_t>(size_ / chunk_size_);
    if (index == chunks_.size()) {
      if (const failure failed = add_chunk(size_ + bytes.size()); failed != failure::none)
        return failed;
    }
    const auto used = static_cast<std::size_t>(size_ % chunk_size_);
    const std::size_t count = std::min(bytes.size(), chunk_size_ - used);
    std::memcpy(chunks_[index] + used, bytes.data(), count);
    size_ += count;
    bytes = bytes.subspan(count);
  }
  return failure::none;
}

void held_bytes::truncate(std::uint64_t size) {
  assert(size <= size_);
  size_ = size;
  const auto in_use = static_cast<std::size_t>((size + chunk_size_ - 1) / chunk_size_);
  chunks_.drop_from(in_use + 1);
}

std::span<const char> held_bytes::run_at(std::uint64_t offset) const {
  assert(offset < size_);
  const auto index = static_cast<std::size_t>(offset / chunk_size_);
  const auto within = static_cast<std::size_t>(offset % chunk_size_);
  const std::uint64_t end = std::min(size_, (index + std::uint64_t{1}) * chunk_size_);
  return {chunks_[index] + within, static_cast<std::size_t>(end - offset)};
}

}  // namespace extreme_rows
