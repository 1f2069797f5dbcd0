// Bytes of a token kept apart from the read buffer: what an extreme holds, and a token that
// streams from an input that cannot seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "failure.hpp"
#include "memory.hpp"

namespace extreme_rows {

// The bytes are kept in chunks of one fixed size, so that a token longer than any single
// allocation can be held, growing never copies what is held already, and the chunk that holds
// an offset is offset / chunk size. A truncated hold keeps one spare chunk beyond its bytes,
// for the next ones, and gives the rest back.
class held_bytes {
 public:
  explicit held_bytes(std::size_t chunk_size) : chunk_size_(chunk_size) {}
  held_bytes(const held_bytes&) = delete;
  held_bytes& operator=(const held_bytes&) = delete;
  ~held_bytes() { free_from(0); }

  std::uint64_t size() const { return size_; }

  // Each returns out_of_memory when memory runs out; the hold is then of no further use.
  [[nodiscard]] failure append(std::span<const char> bytes);
  // Makes room for `size` bytes in all, so that a hold that will fill whole chunks asks for
  // large pages from its first chunk on.
  [[nodiscard]] failure reserve(std::uint64_t size);

  // Keeps only the first `size` bytes, which is at most size().
  void truncate(std::uint64_t size);

  // The held bytes from `offset`, which is less than size(), to the end of its chunk.
  std::span<const char> run_at(std::uint64_t offset) const;

 private:
  [[nodiscard]] failure add_chunk(bool is_long);
  void free_from(std::size_t index);

  std::size_t chunk_size_;
  // The chunks, owned by the hold: a standard container would throw when memory runs out.
  owned_memory<char*[]> chunks_;
  std::size_t chunk_count_ = 0;
  std::size_t chunk_capacity_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace extreme_rows
