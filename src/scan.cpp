// The read loop: one buffer, refilled in large blocks, whose tokens are handed to the tracker
// whole, or piece by piece when they outlast a block.
#include "scan.hpp"

#include <cassert>

#include "byte_buffer.hpp"
#include "extremes_tracker.hpp"
#include "token_scanner.hpp"

namespace extreme_rows {
namespace {

class scan_state {
 public:
  scan_state(input_source& input, const scan_settings& settings)
      : input_(input), settings_(settings), tracker_(input, settings) {}

  scan_outcome run();

  // The sink of the token scanner.
  void on_token_start(const char* first) {
    token_first_ = first;
    if (is_begun_at_start())
      tracker_.begin(offset_of(first));
  }
  const char* skip_known(const char* at, const char* last);
  bool on_token_end(const char* last);

 private:
  std::uint64_t offset_of(const char* at) const {
    return block_offset_ + static_cast<std::uint64_t>(at - buffer_.get());
  }
  failure end_of_block(const char* last);
  scan_outcome outcome() const;
  // A token that is matched ahead is begun at its start, any other only when it outlasts its
  // block. The extremes' lengths, which decide, change only when a token is finished.
  bool is_begun_at_start() const { return tracker_.is_worth_matching_ahead(); }

  input_source& input_;
  scan_settings settings_;
  extremes_tracker tracker_;
  token_scanner scanner_;

  byte_buffer buffer_;
  std::uint64_t block_offset_ = 0;  // the input offset of the buffer's first byte
  // Where the token in progress starts, while that is in this block.
  const char* token_first_ = nullptr;
  // What stopped the tracker inside a block.
  failure failed_ = failure::none;
};

scan_outcome scan_state::run() {
  buffer_ = make_byte_buffer(settings_.read_size);
  if (!buffer_)
    return failed_scan(failure::out_of_memory);
  for (;;) {
    const read_result got = input_.read({buffer_.get(), settings_.read_size});
    if (got.is_failed)
      return failed_scan(failure::read_failed);
    if (got.count == 0)
      break;
    assert(got.count <= settings_.read_size);
    const char* last = buffer_.get() + got.count;
    scanner_.scan(buffer_.get(), last, *this);
    if (failed_ != failure::none)
      return failed_scan(failed_);
    if (tracker_.is_full())
      return outcome();
    if (const failure failed = end_of_block(last); failed != failure::none)
      return failed_scan(failed);
  }
  // The last token of a file need not be followed by a separator.
  if (scanner_.is_inside_token()) {
    if (const failure failed = tracker_.finish({}); failed != failure::none)
      return failed_scan(failed);
  }
  return outcome();
}

// A token that the block ends inside goes on in the next one: what the block holds of it is a
// piece.
failure scan_state::end_of_block(const char* last) {
  failure failed = failure::none;
  if (scanner_.is_inside_token()) {
    const char* first = buffer_.get();
    if (token_first_ != nullptr) {
      first = token_first_;
      if (!is_begun_at_start())
        tracker_.begin(offset_of(first));
    }
    failed = tracker_.piece({first, last});
  }
  token_first_ = nullptr;
  block_offset_ += static_cast<std::uint64_t>(last - buffer_.get());
  return failed;
}

// The rows are known only if the input is still what was read.
scan_outcome scan_state::outcome() const {
  if (!input_.is_unchanged())
    return failed_scan(failure::read_failed);
  if (tracker_.rows_seen() == 0)
    return {scan_status::no_token};
  return {scan_status::found, tracker_.smallest_row(), tracker_.largest_row()};
}

// A token that may tie a long extreme is compared with it over the rest of the block at once:
// the bytes that match hold no separator, so the search for the token's end starts after them.
const char* scan_state::skip_known(const char* at, const char* last) {
  if (!tracker_.is_worth_matching_ahead())
    return at;
  return at + tracker_.match_ahead({at, last});
}

bool scan_state::on_token_end(const char* last) {
  assert(token_first_ == nullptr || token_first_ < last);
  if (token_first_ == nullptr)
    failed_ = tracker_.finish({buffer_.get(), last});
  else if (is_begun_at_start())
    failed_ = tracker_.finish({token_first_, last});
  else
    failed_ = tracker_.rank_whole({token_first_, last}, offset_of(token_first_));
  token_first_ = nullptr;
  return failed_ == failure::none && !tracker_.is_full();
}

}  // namespace

scan_outcome failed_scan(failure failed) {
  assert(failed != failure::none);
  return {failed == failure::out_of_memory ? scan_status::out_of_memory : scan_status::read_failed};
}

scan_outcome scan_input(input_source& input, const scan_settings& settings) {
  scan_state scan(input, settings);
  return scan.run();
}

}  // namespace extreme_rows
