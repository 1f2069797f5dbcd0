// The read loop: one buffer, refilled in large blocks, whose tokens are handed to the tracker
// whole, or piece by piece when they outlast a block.
#include "scan.hpp"

#include <cassert>
#include <memory>
#include <new>

#include "byte_buffer.hpp"
#include "extremes_tracker.hpp"
#include "token_scanner.hpp"

namespace extreme_rows {
namespace {

class scan_state {
 public:
  scan_state(input_source& input, const scan_settings& settings)
      : input_(input),
        settings_(settings),
        tracker_(input, settings.keep_limit, settings.chunk_size, settings.read_size,
                 settings.row_limit) {}

  scan_outcome run();

  // The sink of the token scanner.
  void on_token_start(const char* first) { token_first_ = first; }
  bool on_token_end(const char* last);

 private:
  std::uint64_t offset_of(const char* at) const {
    return block_offset_ + static_cast<std::uint64_t>(at - buffer_.get());
  }
  scan_outcome outcome() const;

  input_source& input_;
  scan_settings settings_;
  extremes_tracker tracker_;
  token_scanner scanner_;

  std::unique_ptr<char[]> buffer_;
  std::uint64_t block_offset_ = 0;  // the input offset of the buffer's first byte
  // Where the token in progress starts, while that is in this block.
  const char* token_first_ = nullptr;
};

scan_outcome scan_state::run() {
  buffer_ = make_byte_buffer(settings_.read_size);
  for (;;) {
    const read_result got = input_.read({buffer_.get(), settings_.read_size});
    if (got.is_failed)
      throw read_failed{};
    if (got.count == 0)
      break;
    assert(got.count <= settings_.read_size);
    const char* last = buffer_.get() + got.count;
    scanner_.scan(buffer_.get(), last, *this);
    if (tracker_.is_full())
      return outcome();
    if (scanner_.is_inside_token()) {
      const char* first = buffer_.get();
      if (token_first_ != nullptr) {
        first = token_first_;
        tracker_.begin(offset_of(first));
      }
      tracker_.piece({first, last});
    }
    token_first_ = nullptr;
    block_offset_ += got.count;
  }
  // The last token of a file need not be followed by a separator.
  if (scanner_.is_inside_token())
    tracker_.finish({});
  return outcome();
}

// The rows are known only if the input is still what was read.
scan_outcome scan_state::outcome() const {
  if (!input_.is_unchanged())
    throw read_failed{};
  if (tracker_.rows_seen() == 0)
    return {scan_status::no_token};
  return {scan_status::found, tracker_.smallest_row(), tracker_.largest_row()};
}

bool scan_state::on_token_end(const char* last) {
  assert(token_first_ == nullptr || token_first_ < last);
  if (token_first_ != nullptr)
    tracker_.rank_whole({token_first_, last}, offset_of(token_first_));
  else
    tracker_.finish({buffer_.get(), last});
  token_first_ = nullptr;
  return !tracker_.is_full();
}

}  // namespace

scan_outcome scan_input(input_source& input, const scan_settings& settings) {
  // A read that fails, and memory that runs out while a token is held or a new extreme kept,
  // leave the scan with no result to give, only its status.
  try {
    scan_state scan(input, settings);
    return scan.run();
  } catch (const read_failed&) {
    return {scan_status::read_failed};
  } catch (const std::bad_alloc&) {
    return {scan_status::out_of_memory};
  }
}

}  // namespace extreme_rows
