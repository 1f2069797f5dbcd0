// Keeps the smallest and the largest token seen so far, with the rows in which they stand.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "input_source.hpp"
#include "token.hpp"
#include "token_order.hpp"

namespace extreme_rows {

// Only the first max_rows tokens of a file are ranked.
constexpr int max_rows = 1000;

// A token that lies whole in the caller's buffer is offered at once, and its bytes are looked
// at only where its length equals an extreme's. A longer token is handed over as it arrives:
// start_token, its bytes in pieces, then finish_token; its bytes are compared with the kept
// extremes as they pass, so that nothing needs to hold them unless it becomes a new extreme.
class extremes_tracker {
 public:
  // `source` is where tokens known by their place are read again; it may be null when every
  // token comes whole or held. A new extreme up to `keep_limit` bytes long is kept in memory;
  // a longer one is known by its place when `source` can be read again.
  extremes_tracker(input_source* source, std::size_t keep_limit)
      : source_(source), keep_limit_(keep_limit) {}

  // Each of these ranks a token as the next row. They return false when bytes that the
  // ranking needed could not be read again; the tracker is then no longer to be trusted. They
  // throw std::bad_alloc when memory runs out.
  bool offer_whole(std::span<const char> bytes, std::uint64_t offset) {
    // Most tokens lie strictly between the extremes' lengths: nothing to compare or keep.
    if (rows_seen_ != 0 && bytes.size() < largest_.length && bytes.size() > smallest_.length) {
      ++rows_seen_;
      return true;
    }
    return rank_whole(bytes, offset);
  }
  void start_token(std::uint64_t offset);
  void add_bytes(std::span<const char> piece);
  // `held` is all the bytes of the token when the caller held them apart, else null.
  bool finish_token(std::shared_ptr<const held_bytes> held);

  int rows_seen() const { return rows_seen_; }
  bool is_full() const { return rows_seen_ >= max_rows; }
  int smallest_row() const { return smallest_row_; }
  int largest_row() const { return largest_row_; }

 private:
  // How the token being ranked compares, byte by byte, with one kept extreme, over the bytes
  // compared so far; is_known once they are all of the bytes the token has.
  struct streamed_order {
    prefix_order order;
    bool is_settled = false;
    bool is_known = false;
  };

  bool rank_whole(std::span<const char> bytes, std::uint64_t offset);
  bool rank(const token& current, std::span<const char> whole);
  std::optional<std::strong_ordering> order_against_largest(const token& current,
                                                            std::span<const char> whole);
  std::optional<std::strong_ordering> order_against_smallest(const token& current,
                                                             std::span<const char> whole);
  void stream_against_smallest(std::span<const char> piece, std::uint64_t position);
  static void stream(std::span<const char> piece, std::uint64_t position, const token& kept,
                     streamed_order& against);
  void update_shared_prefix(const token& kept_before, const streamed_order& against);
  bool keep(const token& current, token& into) const;
  bool read_back(const token& current, held_bytes& into) const;

  input_source* source_;
  std::size_t keep_limit_;
  token smallest_;
  token largest_;
  int rows_seen_ = 0;
  int smallest_row_ = 0;
  int largest_row_ = 0;

  // Bytes that the smallest and the largest are both known to begin with. Over them a token
  // that matches the largest matches the smallest too, so only the bytes beyond them are
  // compared with the smallest: tokens that share a long prefix cost one comparison, not two.
  std::uint64_t shared_prefix_ = 0;

  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;
  streamed_order against_smallest_;
  streamed_order against_largest_;
};

}  // namespace extreme_rows
