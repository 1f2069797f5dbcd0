// The read loop: one buffer, refilled in large blocks, with the token in progress kept at its
// front so that a short token never has to be copied to be ranked.
#include "find_extremes.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "extremes_tracker.hpp"
#include "token.hpp"
#include "token_scanner.hpp"

namespace extreme_rows {
namespace {

// A token in progress no longer than this is moved to the front of the buffer after every
// block, which keeps the reads within a small, warm stretch of memory.
constexpr std::size_t short_prefix = 64 * 1024;

class row_finder {
 public:
  row_finder(input_source& input, const scan_settings& settings)
      : input_(input), settings_(settings), tracker_(&input) {}

  scan_outcome run();

  // The sink of the token scanner.
  void on_token_start(const char* first);
  bool on_token_end(const char* last);

 private:
  // Where the bytes of the token in progress are.
  enum class token_state { in_buffer, by_place, held_apart };

  void make_room();
  void set_aside(std::size_t prefix);
  void move_to_front(std::size_t prefix);
  void empty_buffer();
  scan_outcome outcome() const;

  input_source& input_;
  scan_settings settings_;
  extremes_tracker tracker_;
  token_scanner scanner_;

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t buffer_offset_ = 0;  // the input offset of the buffer's first byte

  token_state state_ = token_state::in_buffer;
  std::size_t token_start_ = 0;        // in the buffer, while in_buffer
  std::uint64_t token_offset_ = 0;     // in the input
  std::uint64_t token_dropped_ = 0;    // bytes already passed, while by_place
  std::shared_ptr<held_bytes> token_held_;
  bool is_read_back_failed_ = false;
};

scan_outcome row_finder::run() {
  capacity_ = std::min(2 * settings_.read_size, settings_.keep_limit + settings_.read_size);
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  for (;;) {
    const std::size_t room = std::min(settings_.read_size, capacity_ - filled_);
    const read_result got = input_.read({buffer_.get() + filled_, room});
    if (got.is_failed)
      return {scan_status::read_failed};
    if (got.count == 0)
      break;
    const char* block = buffer_.get() + filled_;
    filled_ += got.count;
    scanner_.scan(block, buffer_.get() + filled_, *this);
    if (is_read_back_failed_)
      return {scan_status::read_failed};
    if (tracker_.is_full())
      return outcome();
    make_room();
  }
  // The last token of a file need not be followed by a separator.
  if (scanner_.is_inside_token()) {
    on_token_end(buffer_.get() + filled_);
    if (is_read_back_failed_)
      return {scan_status::read_failed};
  }
  return outcome();
}

scan_outcome row_finder::outcome() const {
  if (tracker_.rows_seen() == 0)
    return {scan_status::no_token};
  return {scan_status::found, tracker_.smallest_row(), tracker_.largest_row()};
}

void row_finder::on_token_start(const char* first) {
  state_ = token_state::in_buffer;
  token_start_ = static_cast<std::size_t>(first - buffer_.get());
  token_offset_ = buffer_offset_ + token_start_;
  token_dropped_ = 0;
  token_held_.reset();
}

bool row_finder::on_token_end(const char* last) {
  const char* base = buffer_.get();
  token next;
  next.offset = token_offset_;
  switch (state_) {
    case token_state::in_buffer:
      next.memory = base + token_start_;
      next.length = static_cast<std::uint64_t>(last - next.memory);
      break;
    case token_state::by_place:
      next.length = token_dropped_ + static_cast<std::uint64_t>(last - base);
      break;
    case token_state::held_apart:
      token_held_->append({base, static_cast<std::size_t>(last - base)});
      next.length = token_held_->size();
      next.held = std::move(token_held_);
      break;
  }
  if (!tracker_.offer(next)) {
    is_read_back_failed_ = true;
    return false;
  }
  return !tracker_.is_full();
}

// Called after a block has been scanned, to free the room for the next one. Only the token
// still in progress, if any, has bytes that may be needed later.
void row_finder::make_room() {
  if (!scanner_.is_inside_token()) {
    empty_buffer();
    return;
  }
  switch (state_) {
    case token_state::in_buffer: {
      const std::size_t prefix = filled_ - token_start_;
      if (prefix > settings_.keep_limit)
        set_aside(prefix);
      else if (prefix <= short_prefix || capacity_ - filled_ < settings_.read_size)
        move_to_front(prefix);
      return;
    }
    case token_state::by_place:
      token_dropped_ += filled_;
      break;
    case token_state::held_apart:
      token_held_->append({buffer_.get(), filled_});
      break;
  }
  empty_buffer();
}

// The token in progress has outgrown the buffer: from now on it is known by its place, or its
// bytes are held apart when the input cannot be read again.
void row_finder::set_aside(std::size_t prefix) {
  if (input_.is_rereadable()) {
    state_ = token_state::by_place;
    token_dropped_ = prefix;
  } else {
    state_ = token_state::held_apart;
    token_held_ = std::make_shared<held_bytes>(settings_.held_chunk);
    token_held_->append({buffer_.get() + token_start_, prefix});
  }
  empty_buffer();
}

void row_finder::move_to_front(std::size_t prefix) {
  const std::size_t needed = prefix + settings_.read_size;
  if (needed > capacity_) {
    const std::size_t grown = std::min(std::max(2 * capacity_, needed),
                                       settings_.keep_limit + settings_.read_size);
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    std::memcpy(larger.get(), buffer_.get() + token_start_, prefix);
    buffer_ = std::move(larger);
    capacity_ = grown;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + token_start_, prefix);
  }
  buffer_offset_ += token_start_;
  token_start_ = 0;
  filled_ = prefix;
}

void row_finder::empty_buffer() {
  buffer_offset_ += filled_;
  filled_ = 0;
  token_start_ = 0;
}

}  // namespace

scan_outcome find_extreme_rows(input_source& input, const scan_settings& settings) {
  // Memory can run out while a long token is held apart or a new extreme is kept; the scan
  // then has no result to give, only this status.
  try {
    row_finder finder(input, settings);
    return finder.run();
  } catch (const std::bad_alloc&) {
    return {scan_status::out_of_memory};
  }
}

}  // namespace extreme_rows
