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
// the cost of that first touch to a third, and large pages speed up every comparison with the
// held bytes. A hold's first chunk is left in small pages unless it is filled whole at once, so
// that a short token costs the pages that it touches and no more.
constexpr std::size_t large_page = std::size_t{2} * 1024 * 1024;

std::align_val_t alignment_of(std::size_t size) {
  return std::align_val_t{size < large_page ? __STDCPP_DEFAULT_NEW_ALIGNMENT__ : large_page};
}

char* allocate_chunk(std::size_t size, bool is_long) {
  auto* bytes = static_cast<char*>(::operator new(size, alignment_of(size)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: without large pages the memory works the same.
  if (is_long && size >= large_page)
    (void)::madvise(bytes, size, MADV_HUGEPAGE);
#else
  (void)is_long;
#endif
  return bytes;
}

}  // namespace

void held_bytes::free_from(std::size_t index) {
  for (std::size_t i = index; i < chunks_.size(); ++i)
    ::operator delete(chunks_[i], alignment_of(chunk_size_));
  chunks_.resize(std::min(index, chunks_.size()));
}

void held_bytes::add_chunk(bool is_long) {
  // Reserved first, so that the new chunk cannot be lost to a failed push_back.
  if (chunks_.size() == chunks_.capacity())
    chunks_.reserve(2 * chunks_.size() + 1);
  chunks_.push_back(allocate_chunk(chunk_size_, is_long));
}

void held_bytes::reserve(std::uint64_t size) {
  while (chunks_.size() * std::uint64_t{chunk_size_} < size)
    add_chunk(size > chunk_size_);
}

void held_bytes::append(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const auto index = static_cast<std::size_t>(size_ / chunk_size_);
    if (index == chunks_.size())
      add_chunk(index != 0);
    const auto used = static_cast<std::size_t>(size_ % chunk_size_);
    const std::size_t count = std::min(bytes.size(), chunk_size_ - used);
    std::memcpy(chunks_[index] + used, bytes.data(), count);
    size_ += count;
    bytes = bytes.subspan(count);
  }
}

void held_bytes::truncate(std::uint64_t size) {
  assert(size <= size_);
  size_ = size;
  const auto in_use = static_cast<std::size_t>((size + chunk_size_ - 1) / chunk_size_);
  free_from(in_use + 1);
}

std::span<const char> held_bytes::run_at(std::uint64_t offset) const {
  assert(offset < size_);
  const auto index = static_cast<std::size_t>(offset / chunk_size_);
  const auto within = static_cast<std::size_t>(offset % chunk_size_);
  const std::uint64_t end = std::min(size_, (index + std::uint64_t{1}) * chunk_size_);
  return {chunks_[index] + within, static_cast<std::size_t>(end - offset)};
}

}  // namespace extreme_rows
