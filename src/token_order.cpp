// Ranking tokens by length and then by unsigned bytes, reading back what is not in memory.
#include "token_order.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace extreme_rows {
namespace {

// memcmp compares bytes as unsigned char whatever the signedness of char.
std::strong_ordering compare_bytes(const char* a, const char* b, std::size_t count) {
  const int difference = std::memcmp(a, b, count);
  return difference <=> 0;
}

// The position of the first byte that differs in two runs known to differ. memcmp finds the
// step that holds it at memcmp's speed; only that step is searched a byte at a time.
std::size_t first_difference(const char* a, const char* b, std::size_t count) {
  constexpr std::size_t step = 256;
  std::size_t at = 0;
  while (count - at > step && std::memcmp(a + at, b + at, step) == 0)
    at += step;
  return static_cast<std::size_t>(std::mismatch(a + at, a + count, b + at).first - a);
}

// Hands out the bytes of one token in order, in runs of at most a given size.
class token_reader {
 public:
  token_reader(const token& t, input_source* source) : token_(t), source_(source) {}

  // An empty result means that bytes known by their place could not be read again.
  std::optional<std::span<const char>> next(std::size_t limit) {
    const std::uint64_t left = token_.length - position_;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, limit));
    std::span<const char> piece;
    if (token_.memory != nullptr) {
      piece = {token_.memory + position_, wanted};
    } else if (token_.held) {
      const auto held = token_.held->piece_at(position_);
      piece = held.first(std::min(held.size(), wanted));
    } else if (!read_again(wanted, piece)) {
      return std::nullopt;
    }
    position_ += piece.size();
    return piece;
  }

 private:
  bool read_again(std::size_t wanted, std::span<const char>& piece) {
    if (source_ == nullptr || !source_->is_rereadable())
      return false;
    if (scratch_size_ < wanted) {
      scratch_ = std::make_unique_for_overwrite<char[]>(wanted);
      scratch_size_ = wanted;
    }
    std::size_t filled = 0;
    while (filled < wanted) {
      const read_result got = source_->read_at(token_.offset + position_ + filled,
                                               {scratch_.get() + filled, wanted - filled});
      if (got.is_failed || got.count == 0)
        return false;
      filled += got.count;
    }
    piece = {scratch_.get(), wanted};
    return true;
  }

  const token& token_;
  input_source* source_;
  std::uint64_t position_ = 0;
  std::unique_ptr<char[]> scratch_;
  std::size_t scratch_size_ = 0;
};

// Runs start small, since tokens of one length usually differ early, and grow so that two long
// equal tokens read back from the input cost few reads.
constexpr std::size_t first_run = std::size_t{64} * 1024;
constexpr std::size_t longest_run = std::size_t{1024} * 1024;

std::optional<std::strong_ordering> compare_same_length(const token& a, const token& b,
                                                        input_source* source) {
  token_reader reader_a(a, source);
  token_reader reader_b(b, source);
  std::uint64_t left = a.length;
  std::size_t run = first_run;
  std::span<const char> piece_a;
  std::span<const char> piece_b;
  while (left != 0) {
    if (piece_a.empty()) {
      const auto next = reader_a.next(run);
      if (!next)
        return std::nullopt;
      piece_a = *next;
    }
    if (piece_b.empty()) {
      const auto next = reader_b.next(run);
      if (!next)
        return std::nullopt;
      piece_b = *next;
    }
    const std::size_t count = std::min(piece_a.size(), piece_b.size());
    const auto order = compare_bytes(piece_a.data(), piece_b.data(), count);
    if (std::is_neq(order))
      return order;
    piece_a = piece_a.subspan(count);
    piece_b = piece_b.subspan(count);
    left -= count;
    run = std::min(run * 2, longest_run);
  }
  return std::strong_ordering::equal;
}

}  // namespace

prefix_order compare_with_held(std::span<const char> piece, std::uint64_t position,
                               const held_bytes& held) {
  const std::uint64_t start = position;
  while (!piece.empty()) {
    const auto run = held.piece_at(position);
    const std::size_t count = std::min(run.size(), piece.size());
    if (std::is_neq(compare_bytes(piece.data(), run.data(), count))) {
      const std::size_t at = first_difference(piece.data(), run.data(), count);
      return {compare_bytes(piece.data() + at, run.data() + at, 1), position + at - start};
    }
    piece = piece.subspan(count);
    position += count;
  }
  return {std::strong_ordering::equal, position - start};
}

std::strong_ordering compare_tokens(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return a.size() <=> b.size();
  return compare_bytes(a.data(), b.data(), a.size());
}

std::optional<std::strong_ordering> compare_tokens(const token& a, const token& b,
                                                   input_source* source) {
  if (a.length != b.length)
    return a.length <=> b.length;
  if (a.memory != nullptr && b.memory != nullptr)
    return compare_bytes(a.memory, b.memory, static_cast<std::size_t>(a.length));
  return compare_same_length(a, b, source);
}

}  // namespace extreme_rows
