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

// A long token held touches much fresh memory: large pages make that first touch and every
// comparison with the held bytes cheaper, where each small page costs a fault of its own. A
// hold's first chunk is small and in small pages, so that a short token costs only the pages
// that it touches; every later chunk, of a token long enough to need one, is a large page.
constexpr std::size_t large_page = std::size_t{2} * 1024 * 1024;
constexpr std::size_t first_chunk = std::size_t{64} * 1024;

}  // namespace

void chunk_table::release(std::size_t index, char* chunk) const {
  if (is_pages(index))
    release_pages(chunk, page_chunk_size_);
  else
    release_memory(chunk);
}

failure chunk_table::add(char* chunk) {
  assert(chunk != nullptr);
  if (count_ == capacity_) {
    const std::size_t capacity = 2 * capacity_ + 1;
    owned_memory<char*[]> grown(
        static_cast<char**>(allocate_memory(capacity * sizeof(char*), alignof(char*))));
    if (!grown) {
      release(count_, chunk);
      return failure::out_of_memory;
    }
    std::copy(chunks_.get(), chunks_.get() + count_, grown.get());
    chunks_ = std::move(grown);
    capacity_ = capacity;
  }
  chunks_[count_++] = chunk;
  return failure::none;
}

void chunk_table::drop_from(std::size_t index) {
  for (std::size_t i = index; i < count_; ++i)
    release(i, chunks_[i]);
  count_ = std::min(index, count_);
}

held_bytes::held_bytes(std::size_t chunk_size)
    : chunk_size_(chunk_size),
      first_size_(std::min(chunk_size, first_chunk)),
      chunks_(chunk_size >= large_page ? chunk_size : 0) {
  assert(chunk_size_ > 0);
}

std::size_t held_bytes::chunk_of(std::uint64_t offset) const {
  if (offset < first_size_)
    return 0;
  return static_cast<std::size_t>(1 + (offset - first_size_) / chunk_size_);
}

std::uint64_t held_bytes::start_of(std::size_t chunk) const {
  return chunk == 0 ? 0 : first_size_ + (chunk - 1) * std::uint64_t{chunk_size_};
}

std::uint64_t held_bytes::capacity() const { return start_of(chunks_.size()); }

failure held_bytes::add_chunk() {
  const std::size_t index = chunks_.size();
  const bool is_large = chunks_.is_pages(index);
  char* bytes =
      static_cast<char*>(is_large ? allocate_pages(chunk_size_, large_page)
                                  : allocate_memory(length_of(index), alignof(std::max_align_t)));
  if (bytes == nullptr)
    return failure::out_of_memory;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: without large pages the memory works the same.
  if (is_large)
    (void)::madvise(bytes, chunk_size_, MADV_HUGEPAGE);
#endif
  return chunks_.add(bytes);
}

failure held_bytes::reserve(std::uint64_t size) {
  while (capacity() < size) {
    if (const failure failed = add_chunk(); failed != failure::none)
      return failed;
  }
  return failure::none;
}

failure held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const std::size_t index = chunk_of(size_);
    if (index == chunks_.size()) {
      if (const failure failed = add_chunk(); failed != failure::none)
        return failed;
    }
    const auto used = static_cast<std::size_t>(size_ - start_of(index));
    const std::size_t count = std::min(bytes.size(), length_of(index) - used);
    std::memcpy(chunks_[index] + used, bytes.data(), count);
    size_ += count;
    bytes = bytes.subspan(count);
  }
  return failure::none;
}

void held_bytes::append_reserved(std::span<const char> bytes) {
  assert(size_ + bytes.size() <= capacity());
  [[maybe_unused]] const failure failed = append(bytes);
  assert(failed == failure::none);
}

// The spare is a chunk of the later ones' size: a hold cut to its small first chunk keeps the
// next one too, so that a long token held after a long one costs no new large page, each a
// fault and 2 MiB zeroed (the figure of the UTF-16 input, whose long tokens are held, is in
// bench/README.md).
void held_bytes::truncate(std::uint64_t size) {
  assert(size <= size_);
  size_ = size;
  const std::size_t in_use = size == 0 ? 0 : chunk_of(size - 1) + 1;
  const bool is_spare_small = in_use == 0 && first_size_ < chunk_size_;
  chunks_.drop_from(in_use + (is_spare_small ? 2 : 1));
}

std::span<const char> held_bytes::run_at(std::uint64_t offset) const {
  assert(offset < size_);
  const std::size_t index = chunk_of(offset);
  const auto within = static_cast<std::size_t>(offset - start_of(index));
  const std::uint64_t end = std::min(size_, start_of(index) + length_of(index));
  return {chunks_[index] + within, static_cast<std::size_t>(end - offset)};
}

}  // namespace extreme_rows
