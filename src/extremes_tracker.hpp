// Keeps the smallest and the largest token seen so far, with the rows in which they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "held_bytes.hpp"
#include "input_source.hpp"

namespace extreme_rows {

// Only the first max_rows tokens of a file are ranked.
constexpr int max_rows = 1000;

// A token is handed over as begin, its bytes in any number of pieces, and finish with its last
// piece; a token that lies whole in the caller's buffer goes to rank_whole. Each piece is
// compared at once with the bytes that each extreme holds at the same positions, for as long as
// the token may still end at that extreme's length, so that no token is held or read again to
// be ranked. Ties go to the earliest row: a token replaces an extreme only when strictly beyond
// it.
//
// From an input that can be read again (a regular file) each extreme holds its first
// `keep_limit` bytes; the rest is read again with read_at, only when a token of the same length
// has matched all of the held bytes. From any other input the extremes are held whole, and so is
// the token in progress, since any token may become an extreme.
//
// Memory running out throws std::bad_alloc, and a read again that fails or comes up short
// throws read_failed; the tracker is not to be used after either.
class extremes_tracker {
 public:
  extremes_tracker(input_source& source, std::size_t keep_limit, std::size_t held_chunk);

  // Most tokens lie strictly between the extremes' lengths: they count as a row, and their
  // bytes are never looked at.
  void rank_whole(std::span<const char> bytes, std::uint64_t offset) {
    if (rows_seen_ != 0 && bytes.size() > smallest_.length && bytes.size() < largest_.length) {
      ++rows_seen_;
      return;
    }
    begin(offset);
    finish(bytes);
  }

  // `offset` is where the token starts in the input.
  void begin(std::uint64_t offset);
  // A piece that is not the token's last; it is never empty.
  void piece(std::span<const char> bytes);
  // The last piece, possibly empty; the token is then ranked as the next row.
  void finish(std::span<const char> last);

  int rows_seen() const { return rows_seen_; }
  bool is_full() const { return rows_seen_ >= max_rows; }
  int smallest_row() const { return smallest_.row; }
  int largest_row() const { return largest_.row; }

 private:
  struct extreme {
    int row = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // The first min(length, held_limit_) bytes. The smallest and the largest share them while
    // they are the first token.
    std::shared_ptr<held_bytes> bytes;
  };

  // The token against one extreme over the bytes compared so far: the sign at the first
  // difference, and how many bytes from the start are equal (up to that difference).
  struct order_so_far {
    int sign = 0;
    std::uint64_t equal_count = 0;
  };

  void compare_piece(std::span<const char> bytes, bool is_last);
  static void compare_with_held(const extreme& kept, order_so_far& order,
                                std::span<const char> bytes, std::uint64_t position);
  void derive_smallest();
  void compare_read_again(std::span<const char> last);
  void replace(extreme& kept, const order_so_far& order, const order_so_far& other_order,
               std::span<const char> last);
  std::shared_ptr<held_bytes> take_bytes(std::span<const char> last);
  void fill(held_bytes& into, std::uint64_t end, std::span<const char> last);
  std::span<const char> token_bytes(std::uint64_t at, std::size_t count,
                                    std::span<const char> last);
  char* read_again_space();
  void read_again(std::uint64_t offset, std::span<char> into);

  input_source& source_;
  bool is_rereadable_;
  std::uint64_t held_limit_;
  std::size_t held_chunk_;

  extreme smallest_;
  extreme largest_;
  int rows_seen_ = 0;
  // The smallest and the largest begin with the same bytes for at least this many bytes. Over
  // them the order of a token against the largest is its order against the smallest too, so
  // that tokens alike for a long way are compared once and not twice.
  std::uint64_t shared_prefix_ = 0;

  // The token in progress.
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;  // of the pieces before the last
  order_so_far against_smallest_;
  order_so_far against_largest_;
  // Its pieces, from an input that cannot be read again; the memory of a replaced extreme is
  // used again here.
  std::shared_ptr<held_bytes> hold_;

  // Bytes read again, of the token and of an extreme, for as long as the scan lasts.
  std::unique_ptr<char[]> read_again_buffer_;
};

}  // namespace extreme_rows
