// Keeps the smallest and the largest token seen so far, with the rows in which they stand.
#pragma once

#include "input_source.hpp"
#include "token.hpp"

namespace extreme_rows {

// Only the first max_rows tokens of a file are ranked.
constexpr int max_rows = 1000;

class extremes_tracker {
 public:
  // `source` is where tokens known by their place are read again; it may be null when every
  // token comes with its bytes.
  explicit extremes_tracker(input_source* source) : source_(source) {}

  // Ranks the next token, which becomes row rows_seen() + 1. Returns false when a kept token
  // could not be read again; the tracker is then no longer to be trusted. Throws
  // std::bad_alloc when memory runs out while a new extreme is kept.
  bool offer(const token& next);

  int rows_seen() const { return rows_seen_; }
  bool is_full() const { return rows_seen_ >= max_rows; }
  int smallest_row() const { return smallest_row_; }
  int largest_row() const { return largest_row_; }

 private:
  token keep(const token& next) const;

  input_source* source_;
  token smallest_;
  token largest_;
  int rows_seen_ = 0;
  int smallest_row_ = 0;
  int largest_row_ = 0;
};

}  // namespace extreme_rows
