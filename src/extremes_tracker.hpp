// Keeps the smallest and the largest token seen so far, with the rows in which they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "failure.hpp"
#include "scan_settings.hpp"
#include "scan_source.hpp"
#include "token_order.hpp"

namespace extreme_rows {

// A token comes as begin, pieces, and finish with its last piece, or whole to rank_whole. Each
// piece is compared at once with each extreme while the token may still end at its length, so
// that no token is read again to be ranked, and may be compared ahead of its pieces with the
// bytes of an extreme; ties go to the earliest row. Where the extremes' bytes are, held or in
// place, is the business of the scan's source. A failure is returned, and the tracker
// is not to be used after one.
class extremes_tracker {
 public:
  // Uses the settings' length to match ahead from and row limit.
  extremes_tracker(scan_source& source, const scan_settings& settings);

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
  // of a block), with each extreme that it may still tie, before its end is known. Returns how many
  // of them equal an extreme's: no extreme holds a separator, so they are the token's. Called after
  // begin, or between pieces, with bytes that the next piece starts with.
  [[nodiscard]] failure match_ahead(std::span<const char> bytes, std::size_t& matched);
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
    extreme_role role;
    int row = 0;
    std::uint64_t length = 0;
  };

  // The token in progress against each extreme, over the bytes compared so far.
  struct standing {
    mismatch against_smallest;
    mismatch against_largest;
  };
  mismatch& order_of(const extreme& kept) {
    return &kept == &smallest_ ? order_.against_smallest : order_.against_largest;
  }

  failure compare_piece(std::span<const char> bytes, bool is_last);
  failure compare_with(const extreme& kept, std::span<const char> bytes);
  void carry_shared_prefix();
  failure replace(extreme& kept, const extreme& other, std::uint64_t length);

  scan_source& source_;
  std::uint64_t match_ahead_length_;

  extreme smallest_{extreme_role::smallest};
  extreme largest_{extreme_role::largest};
  int rows_seen_ = 0;
  int row_limit_;
  // The smallest and the largest begin with the same bytes for at least this many bytes. Over
  // them the order of a token against the largest is its order against the smallest too.
  std::uint64_t shared_prefix_ = 0;

  // The token in progress.
  standing order_;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;  // of the pieces before the last
};

}  // namespace extreme_rows
