// The scan loop: blocks of the input, whose tokens are handed to the tracker whole, or piece by
// piece when they outlast a block.
#include "scan.hpp"

#include <cassert>

#include "extremes_tracker.hpp"
#include "mapped_source.hpp"
#include "read_source.hpp"
#include "token_scanner.hpp"

namespace extreme_rows {
namespace {

class scan_state {
 public:
  scan_state(scan_source& source, const scan_settings& settings)
      : source_(source), tracker_(source, settings) {}

  scan_outcome run();

  // The sink of the token scanner.
  void on_token_start(const char* first) {
    assert(!is_begun_);
    piece_first_ = first;
  }
  const char* skip_known(const char* at, const char* last);
  bool on_token_end(const char* last);

 private:
  std::uint64_t offset_of(const char* at) const {
    return block_offset_ + static_cast<std::uint64_t>(at - block_.data());
  }
  void begin_token();
  failure end_of_block();
  scan_outcome outcome();

  scan_source& source_;
  extremes_tracker tracker_;
  token_scanner scanner_;

  std::span<const char> block_;
  std::uint64_t block_offset_ = 0;  // the input offset of the block's first byte
  // Where the bytes of the token in progress start in this block. It is begun, handed to the
  // tracker piece by piece, once it is matched ahead or outlasts a block; a token that ends in
  // its first block unbegun is ranked whole. An unbegun token starts at piece_first_.
  const char* piece_first_ = nullptr;
  bool is_begun_ = false;
  // Where the token that the last block ended inside starts, for the source.
  std::uint64_t open_token_ = no_open_token;
  // What stopped the tracker inside a block.
  failure failed_ = failure::none;
};

scan_outcome scan_state::run() {
  for (;;) {
    if (const failure failed = source_.next_block(open_token_, block_); failed != failure::none)
      return {failed};
    if (block_.empty())
      break;
    piece_first_ = block_.data();
    scanner_.scan(block_.data(), block_.data() + block_.size(), *this);
    if (failed_ != failure::none)
      return {failed_};
    if (tracker_.is_full())
      return outcome();
    if (const failure failed = end_of_block(); failed != failure::none)
      return {failed};
  }
  // The last token of a file need not be followed by a separator.
  if (scanner_.is_inside_token()) {
    assert(is_begun_);
    if (const failure failed = tracker_.finish({}); failed != failure::none)
      return {failed};
  }
  return outcome();
}

// The one place where a token is begun.
void scan_state::begin_token() {
  if (is_begun_)
    return;
  open_token_ = offset_of(piece_first_);
  tracker_.begin(open_token_);
  is_begun_ = true;
}

// A token that the block ends inside goes on in the next one: what the block holds of it is a
// piece.
failure scan_state::end_of_block() {
  failure failed = failure::none;
  if (scanner_.is_inside_token()) {
    begin_token();
    failed = tracker_.piece({piece_first_, block_.data() + block_.size()});
  } else {
    open_token_ = no_open_token;
  }
  block_offset_ += block_.size();
  return failed;
}

// The rows are known only if the input is still what was read.
scan_outcome scan_state::outcome() {
  if (const failure failed = source_.finish(); failed != failure::none)
    return {failed};
  if (tracker_.rows_seen() == 0)
    return {failure::none, scan_status::no_token};
  return {failure::none, scan_status::found, tracker_.smallest_row(), tracker_.largest_row()};
}

// A token that may tie a long extreme is compared with it over the rest of the block at once:
// the bytes that match hold no separator, so the search for the token's end starts after them.
const char* scan_state::skip_known(const char* at, const char* last) {
  // After a failure here the scanner goes on only to the token's end, where it stops.
  assert(failed_ == failure::none);
  if (!tracker_.is_worth_matching_ahead())
    return at;
  begin_token();
  std::size_t matched = 0;
  failed_ = tracker_.match_ahead({at, last}, matched);
  return at + matched;
}

bool scan_state::on_token_end(const char* last) {
  // Only a begun token's last piece can be empty: its block may start with the separator.
  assert(piece_first_ < last || (is_begun_ && piece_first_ == last));
  if (failed_ != failure::none)
    return false;
  if (is_begun_)
    failed_ = tracker_.finish({piece_first_, last});
  else
    failed_ = tracker_.rank_whole({piece_first_, last}, offset_of(piece_first_));
  is_begun_ = false;
  return failed_ == failure::none && !tracker_.is_full();
}

}  // namespace

scan_outcome scan_source_of(scan_source& source, const scan_settings& settings) {
  scan_state scan(source, settings);
  return scan.run();
}

scan_outcome scan_input(byte_input& input, const scan_settings& settings) {
  read_source source(input, settings);
  return scan_source_of(source, settings);
}

#ifndef _WIN32
scan_outcome scan_mapped(const file_mapping& mapping, byte_input& file,
                         const scan_settings& settings) {
  mapped_source source(mapping, file, settings);
  return scan_source_of(source, settings);
}
#endif

}  // namespace extreme_rows
