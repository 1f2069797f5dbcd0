// The scan's source for input that is read: blocks read into one buffer, and the extremes'
// bytes held in memory. From a regular file each extreme holds its first keep_limit bytes and
// the rest is read again by offset; from any other input the extremes and the token that goes
// on from block to block are held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_buffer.hpp"
#include "byte_input.hpp"
#include "held_bytes.hpp"
#include "scan_settings.hpp"
#include "scan_source.hpp"

namespace extreme_rows {

class read_source final : public scan_source {
 public:
  // Uses the settings' read size (of a block, and of a run read again), keep limit and chunk
  // size.
  read_source(byte_input& input, const scan_settings& settings);

  [[nodiscard]] failure next_block(std::uint64_t open_token, std::span<const char>& block) override;
  [[nodiscard]] failure extreme_run(extreme_role role, std::uint64_t at, std::size_t count,
                                    std::span<const char>& run) override;
  [[nodiscard]] failure keep(extreme_role role, std::uint64_t offset, std::uint64_t length,
                             std::uint64_t shared) override;
  void copy(extreme_role role, extreme_role from) override;
  [[nodiscard]] failure finish() override;

 private:
  struct extreme {
    std::uint64_t offset = 0;
    // Which of slots_ holds its first min(length, keep_limit) bytes.
    int slot = 0;
  };
  extreme& of(extreme_role role) { return extremes_[role == extreme_role::smallest ? 0 : 1]; }

  failure hold_open_token(std::uint64_t open_token);
  failure fill(held_bytes& into, std::uint64_t offset, std::uint64_t length);
  static failure copy_held(held_bytes& into, const held_bytes& from, std::uint64_t end);
  failure read_exactly_at(std::uint64_t offset, std::span<char> into);
  failure make_again_buffer();
  char* again_place(std::uint64_t offset) const;

  byte_input& input_;
  std::size_t read_size_;
  bool is_seekable_;
  std::uint64_t keep_limit_;

  byte_buffer buffer_;
  std::span<const char> block_;
  std::uint64_t block_offset_ = 0;  // of the block's first byte

  // The bytes of the smallest, of the largest and of the token that goes on from block to
  // block: every such token from an input that cannot seek, the first from a seekable one.
  // While the first token is both extremes they share its slot. The progress slot is never an
  // extreme's: a new extreme takes it, or the slot of the extreme that it replaces, and the
  // slot left over is the next token's.
  // NOLINTNEXTLINE(modernize-use-default-member-init): made with the constructor's chunk size.
  held_bytes slots_[3];
  int progress_slot_ = 1;
  // Whose bytes the progress slot holds, from its start up to the current block.
  std::uint64_t held_token_ = no_open_token;
  extreme extremes_[2];
  bool has_extremes_ = false;

  // From a seekable input, the run of bytes read again; made when first needed.
  byte_buffer again_buffer_;
};

}  // namespace extreme_rows
