// Keeps the smallest and the largest token seen so far, with the rows in which they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_buffer.hpp"
#include "failure.hpp"
#include "held_bytes.hpp"
#include "input_source.hpp"
#include "scan_settings.hpp"
#include "token_order.hpp"

namespace extreme_rows {

// A token comes as begin, pieces, and finish with its last piece, or whole to rank_whole. Each
// piece is compared at once with each extreme while the token may still end at its length, so
// that no token is read again to be ranked, and may be compared ahead of its pieces with what
// an extreme holds; ties go to the earliest row. From a regular file an extreme holds its
// first keep_limit bytes and the rest is read again by offset; from any other input the
// extremes and the token in progress are held whole. A failure is returned, and the tracker is
// not to be used after one.
class extremes_tracker {
 public:
  // Uses the settings' keep limit, chunk size, read size (for runs read again), length to match
  // ahead from and row limit.
  extremes_tracker(input_source& source, const scan_settings& settings);

  // Most tokens lie strictly between the extremes' lengths: they count as a row, and their
  // bytes are never looked at.
  [[nodiscard]] failure rank_whole(std::span<const char> bytes, std::uint64_t offset) {
    if (bytes.size() > smallest_.length && bytes.size() < largest_.length) {
      ++rows_seen_;
      return failure::none;
    }
    begin(offset);
    return finish(bytes);
  }

  // `offset` is where the token starts in the input.
  void begin(std::uint64_t offset);
  // Whether a token is to be matched ahead: when an extreme is long enough for the search that
  // matching saves to cost more than the call.
  bool is_worth_matching_ahead() const { return largest_.length >= match_ahead_length_; }
  // Compares the token's bytes from the end of its pieces on, as far as `bytes` goes (the rest
  // of a block), with each extreme that it may still tie, before its end is known. Returns how
  // many of them equal an extreme's: no extreme holds a separator, so they are the token's.
  // Called after begin, or between pieces, with bytes that the next piece starts with.
  std::size_t match_ahead(std::span<const char> bytes);
  // A piece that is not the token's last; it is never empty.
  [[nodiscard]] failure piece(std::span<const char> bytes);
  // The last piece, possibly empty; the token is then ranked as the next row.
  [[nodiscard]] failure finish(std::span<const char> last);

  int rows_seen() const { return rows_seen_; }
  bool is_full() const { return rows_seen_ >= row_limit_; }
  int smallest_row() const { return smallest_.row; }
  int largest_row() const { return largest_.row; }

 private:
  struct extreme {
    int row = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // Which of slots_ holds its first min(length, keep_limit_) bytes.
    int slot = 0;
  };

  // The token in progress against each extreme, over the bytes compared so far.
  struct token_order {
    mismatch against_smallest;
    mismatch against_largest;
  };
  mismatch& order_of(const extreme& kept) {
    return &kept == &smallest_ ? order_.against_smallest : order_.against_largest;
  }

  failure compare_piece(std::span<const char> bytes, bool is_last);
  std::size_t compare_ahead(const extreme& kept, std::span<const char> bytes);
  void compare_held(const extreme& kept, std::span<const char> bytes);
  failure compare_past_held(const extreme& kept, std::span<const char> bytes);
  void carry_shared_prefix();
  bool is_prefix_shared() const;
  failure replace(extreme& kept, const extreme& other, std::span<const char> last);
  failure fill(held_bytes& into, std::span<const char> last);
  failure token_run(std::uint64_t at, std::uint64_t end, std::span<const char> last,
                    std::span<const char>& run);
  failure read_exactly_at(std::uint64_t offset, std::span<char> into);
  failure make_pread_buffer();
  char* run_place(std::uint64_t offset) const;

  input_source& source_;
  // Bytes are read again in runs of this size.
  std::size_t pread_run_;
  bool is_seekable_;
  std::uint64_t keep_limit_;
  std::uint64_t match_ahead_length_;

  // The bytes of the smallest, of the largest and, from an input that cannot seek, of the
  // token in progress. While the first token is both extremes they share its slot. The slot of
  // the token in progress is never an extreme's: a new extreme takes it, or the slot of the
  // extreme that it replaces, and the slot left over is the next token's.
  // NOLINTNEXTLINE(modernize-use-default-member-init): made with the constructor's chunk size.
  held_bytes slots_[3];
  int progress_slot_ = 1;

  extreme smallest_;
  extreme largest_;
  int rows_seen_ = 0;
  int row_limit_;
  // The smallest and the largest begin with the same bytes for at least this many bytes. Over
  // them the order of a token against the largest is its order against the smallest too.
  std::uint64_t shared_prefix_ = 0;

  // The token in progress.
  token_order order_;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;  // of the pieces before the last

  // From a seekable input, the run of bytes read again; made when first needed.
  byte_buffer pread_buffer_;
};

}  // namespace extreme_rows
