// The scan loop: blocks of the input, whose tokens are handed to the tracker whole, or piece by
// piece when they outlast a block.
#include "scan.hpp"

#include <cassert>

#include "byte_buffer.hpp"
#include "extremes_tracker.hpp"
#include "held_extremes.hpp"
#include "mapped_text.hpp"
#include "token_scanner.hpp"

namespace extreme_rows {
namespace {

// Blocks read into one buffer, refilled in large reads.
class read_blocks final : public block_source {
 public:
  read_blocks(input_source& input, std::size_t read_size) : input_(input), size_(read_size) {}

  failure next_block(std::span<const char>& block) override {
    if (!buffer_)
      buffer_ = make_byte_buffer(size_);
    if (!buffer_)
      return failure::out_of_memory;
    const read_result got = input_.read({buffer_.get(), size_});
    if (got.failed != failure::none)
      return got.failed;
    assert(got.count <= size_);
    block = {buffer_.get(), got.count};
    return failure::none;
  }

  bool is_unchanged() override { return input_.is_unchanged(); }

 private:
  input_source& input_;
  std::size_t size_;
  byte_buffer buffer_;
};

class scan_state {
 public:
  scan_state(block_source& blocks, kept_bytes& kept, const scan_settings& settings)
      : blocks_(blocks), tracker_(kept, settings) {}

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
  scan_outcome outcome() const;

  block_source& blocks_;
  extremes_tracker tracker_;
  token_scanner scanner_;

  std::span<const char> block_;
  std::uint64_t block_offset_ = 0;  // the input offset of the block's first byte
  // Where the bytes of the token in progress start in this block. It is begun, handed to the
  // tracker piece by piece, once it is matched ahead or outlasts a block; a token that ends in
  // its first block unbegun is ranked whole. An unbegun token starts at piece_first_.
  const char* piece_first_ = nullptr;
  bool is_begun_ = false;
  // What stopped the tracker inside a block.
  failure failed_ = failure::none;
};

scan_outcome scan_state::run() {
  for (;;) {
    if (const failure failed = blocks_.next_block(block_); failed != failure::none)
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
  tracker_.begin(offset_of(piece_first_));
  is_begun_ = true;
}

// A token that the block ends inside goes on in the next one: what the block holds of it is a
// piece.
failure scan_state::end_of_block() {
  failure failed = failure::none;
  if (scanner_.is_inside_token()) {
    begin_token();
    failed = tracker_.piece({piece_first_, block_.data() + block_.size()});
  }
  block_offset_ += block_.size();
  return failed;
}

// The rows are known only if the input is still what was read.
scan_outcome scan_state::outcome() const {
  if (!blocks_.is_unchanged())
    return {failure::read_failed};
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

scan_outcome scan_blocks(block_source& blocks, kept_bytes& kept, const scan_settings& settings) {
  scan_state scan(blocks, kept, settings);
  return scan.run();
}

scan_outcome scan_input(input_source& input, const scan_settings& settings) {
  read_blocks blocks(input, settings.read_size);
  held_extremes held(input, settings);
  return scan_blocks(blocks, held, settings);
}

scan_outcome scan_mapped(mapped_input& input, const scan_settings& settings) {
  mapped_text text(input, settings);
  return scan_blocks(text, text, settings);
}

}  // namespace extreme_rows
