// The extremes' bytes held in memory, for input that is read: from a regular file each extreme
// holds its first keep_limit bytes and the rest is read again by offset; from any other input
// the extremes and the token in progress are held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_buffer.hpp"
#include "held_bytes.hpp"
#include "input_source.hpp"
#include "kept_bytes.hpp"
#include "scan_settings.hpp"

namespace extreme_rows {

class held_extremes final : public kept_bytes {
 public:
  // Uses the settings' keep limit, chunk size and read size (for runs read again).
  held_extremes(input_source& source, const scan_settings& settings);

  void begin(std::uint64_t offset) override;
  [[nodiscard]] failure add_piece(std::span<const char> bytes) override;
  [[nodiscard]] failure run_of(extreme_role role, std::uint64_t at, std::size_t count,
                               bool may_read, std::span<const char>& run) override;
  [[nodiscard]] failure keep(extreme_role role, std::uint64_t length, std::span<const char> last,
                             std::uint64_t shared) override;
  void copy(extreme_role role, extreme_role from) override;

 private:
  struct extreme {
    std::uint64_t offset = 0;
    // Which of slots_ holds its first min(length, keep_limit) bytes.
    int slot = 0;
  };
  extreme& of(extreme_role role) { return extremes_[role == extreme_role::smallest ? 0 : 1]; }

  failure fill(held_bytes& into, std::uint64_t length, std::span<const char> last);
  failure token_run(std::uint64_t at, std::uint64_t end, std::span<const char> last,
                    std::span<const char>& run);
  failure read_exactly_at(std::uint64_t offset, std::span<char> into);
  failure make_pread_buffer();
  char* run_place(std::uint64_t offset) const;

  input_source& source_;
  // Bytes are read again in runs of this size.
  std::size_t pread_run_;
  bool is_seekable_;
  std::uint64_t keep_limit_;

  // The bytes of the smallest, of the largest and, from an input that cannot seek, of the
  // token in progress. While the first token is both extremes they share its slot. The slot of
  // the token in progress is never an extreme's: a new extreme takes it, or the slot of the
  // extreme that it replaces, and the slot left over is the next token's.
  // NOLINTNEXTLINE(modernize-use-default-member-init): made with the constructor's chunk size.
  held_bytes slots_[3];
  int progress_slot_ = 1;
  extreme extremes_[2];

  // The token in progress.
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;  // of the pieces before the last

  // From a seekable input, the run of bytes read again; made when first needed.
  byte_buffer pread_buffer_;
};

}  // namespace extreme_rows
