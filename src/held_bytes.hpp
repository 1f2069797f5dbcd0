// Bytes of a token kept apart from the read buffer: what an extreme holds, and a token that
// streams from an input that cannot be read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace extreme_rows {

// The bytes are kept in chunks, so that a token longer than any single allocation can be held
// and so that growing never copies what is held already. Chunks grow with the bytes held, up to
// a largest size, so that a short token costs one small chunk and a long one wastes at most one
// chunk. Shrinking keeps the chunks, so that the memory is used again for the next bytes.
class held_bytes {
 public:
  explicit held_bytes(std::size_t largest_chunk) : largest_chunk_(largest_chunk) {}

  std::uint64_t size() const { return size_; }

  // Throws std::bad_alloc when memory runs out.
  void append(std::span<const char> bytes);

  // Room for up to `wanted` bytes at the end, at least one; commit(count) then adds the
  // first count of them. Throws std::bad_alloc when memory runs out.
  std::span<char> room(std::size_t wanted);
  void commit(std::size_t count);

  // Keeps only the first `size` bytes, which is at most size().
  void shrink(std::uint64_t size);

  // The longest run of held bytes that starts at `offset`, which is less than size().
  std::span<const char> piece_at(std::uint64_t offset) const;

 private:
  // Memory for one chunk; large chunks are aligned for the system's large pages.
  class chunk_memory {
   public:
    explicit chunk_memory(std::size_t size);
    chunk_memory(chunk_memory&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)), is_aligned_(other.is_aligned_) {}
    chunk_memory& operator=(chunk_memory&&) = delete;
    chunk_memory(const chunk_memory&) = delete;
    chunk_memory& operator=(const chunk_memory&) = delete;
    ~chunk_memory();
    char* get() const { return bytes_; }

   private:
    char* bytes_;
    bool is_aligned_;
  };

  struct chunk {
    chunk_memory bytes;
    std::uint64_t start = 0;
    std::size_t capacity = 0;
  };

  std::size_t index_of(std::uint64_t offset) const;

  std::size_t largest_chunk_;
  std::vector<chunk> chunks_;
  std::uint64_t size_ = 0;
};

}  // namespace extreme_rows
