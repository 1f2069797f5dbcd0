// A token as the scan hands it on and as the tracker keeps it: its place, its length, and
// its bytes where they are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace extreme_rows {

// Bytes kept apart from the input buffer, in chunks, so that a token longer than any single
// allocation can be held, and so that growing never copies what is held already. Chunks grow
// with the bytes held, up to a largest size, so that a short token costs one small chunk and a
// long one wastes at most one chunk.
class held_bytes {
 public:
  explicit held_bytes(std::size_t largest_chunk) : largest_chunk_(largest_chunk) {}

  // Throws std::bad_alloc when memory runs out.
  void append(std::span<const char> bytes);

  std::uint64_t size() const { return size_; }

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

  std::size_t largest_chunk_;
  std::vector<chunk> chunks_;
  std::uint64_t size_ = 0;
};

// The bytes of a token are in one of three places: in `memory`, at hand in the input buffer
// for as long as the token is being ranked; in `held`; or, with neither, only in the input at
// `offset`, to be read again when they are needed.
struct token {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  const char* memory = nullptr;
  std::shared_ptr<const held_bytes> held;
};

}  // namespace extreme_rows
