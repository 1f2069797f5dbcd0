// Bytes of a token kept apart from the read buffer: what an extreme holds, and a token that
// streams from an input that cannot seek.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "failure.hpp"
#include "memory.hpp"

namespace extreme_rows {

// The chunks of a hold, each owned by the table from when it is added until it is dropped or
// the table goes. A standard container would throw when memory runs out: this one grows
// without exceptions, and out_of_memory is its one failure.
class chunk_table {
 public:
  // Chunks from the second on are whole pages of `page_chunk_size` bytes (allocate_pages) where
  // it is not 0; every other chunk comes from allocate_memory.
  explicit chunk_table(std::size_t page_chunk_size) : page_chunk_size_(page_chunk_size) {}
  chunk_table(const chunk_table&) = delete;
  chunk_table& operator=(const chunk_table&) = delete;
  ~chunk_table() { drop_from(0); }

  std::size_t size() const { return count_; }
  char* operator[](std::size_t index) const {
    assert(index < count_);
    return chunks_[index];
  }

  // Whether chunk `index` is whole pages, from allocate_pages.
  bool is_pages(std::size_t index) const { return index > 0 && page_chunk_size_ != 0; }
  // Takes `chunk` over as the next one; when the table cannot grow, the chunk is given back.
  [[nodiscard]] failure add(char* chunk);
  // Gives back the chunks from `index` on.
  void drop_from(std::size_t index);

 private:
  void release(std::size_t index, char* chunk) const;

  std::size_t page_chunk_size_;
  owned_memory<char*[]> chunks_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

// The bytes are kept in chunks of one fixed size after a first one of at most 64 KiB, so that
// a token longer than any single allocation can be held, growing never copies what is held
// already, and the chunk that holds an offset is found by a division. A truncated hold keeps
// one spare chunk of the later ones' size beyond its bytes, for the next ones, and gives the
// rest back.
class held_bytes {
 public:
  explicit held_bytes(std::size_t chunk_size);

  std::uint64_t size() const { return size_; }

  // Each returns out_of_memory when memory runs out; the hold is then of no further use.
  [[nodiscard]] failure append(std::span<const char> bytes);
  // Makes room for `size` bytes in all, in whole chunks.
  [[nodiscard]] failure reserve(std::uint64_t size);
  // Appends bytes for which room was made: it takes no memory.
  void append_reserved(std::span<const char> bytes);

  // Keeps only the first `size` bytes, which is at most size().
  void truncate(std::uint64_t size);

  // The held bytes from `offset`, which is less than size(), to the end of its chunk.
  std::span<const char> run_at(std::uint64_t offset) const;

 private:
  [[nodiscard]] failure add_chunk();
  std::size_t chunk_of(std::uint64_t offset) const;
  std::uint64_t start_of(std::size_t chunk) const;
  std::size_t length_of(std::size_t chunk) const { return chunk == 0 ? first_size_ : chunk_size_; }
  std::uint64_t capacity() const;

  std::size_t chunk_size_;
  std::size_t first_size_;
  chunk_table chunks_;
  std::uint64_t size_ = 0;
};

}  // namespace extreme_rows
