// A file seen in place: the scan's blocks are views of its mapping, and an extreme is where it
// stands in the file, its bytes viewed there when a token is compared with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "block_source.hpp"
#include "kept_bytes.hpp"
#include "mapped_input.hpp"
#include "scan_settings.hpp"

namespace extreme_rows {

// The pages that the scan has passed are given back each time it has gone release_step
// further, but for the first resident_limit bytes of each extreme and of the last token begun,
// which are compared again: so the program's memory stays within a few steps and limits,
// however long the file and its tokens.
class mapped_text final : public block_source, public kept_bytes {
 public:
  // Uses the settings' read size (the size of a block), release step and resident limit.
  mapped_text(mapped_input& input, const scan_settings& settings);

  [[nodiscard]] failure next_block(std::span<const char>& block) override;
  bool is_unchanged() override { return input_.is_unchanged(); }

  void begin(std::uint64_t offset) override { token_ = offset; }
  [[nodiscard]] failure add_piece(std::span<const char> /*bytes*/) override {
    return failure::none;
  }
  [[nodiscard]] failure run_of(extreme_role role, std::uint64_t at, std::size_t count,
                               bool may_read, std::span<const char>& run) override;
  [[nodiscard]] failure keep(extreme_role role, std::uint64_t length, std::span<const char> last,
                             std::uint64_t shared) override;
  void copy(extreme_role role, extreme_role from) override;
  bool is_steady() override { return input_.is_unchanged(); }

 private:
  struct extreme {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  static int index_of(extreme_role role) { return role == extreme_role::smallest ? 0 : 1; }
  void release_behind(std::uint64_t until);

  mapped_input& input_;
  std::size_t block_size_;
  std::uint64_t release_step_;
  std::uint64_t resident_limit_;

  std::uint64_t position_ = 0;       // where the next block starts
  std::uint64_t released_at_ = 0;    // where the scan was when pages were last given back
  std::uint64_t prefetched_ = 0;     // where the pages mapped ahead of the scan end
  std::uint64_t extremes_seen_ = 0;  // bytes of extremes past their resident limit, since then
  std::uint64_t token_ = 0;          // where the last token begun starts
  extreme extremes_[2];
};

}  // namespace extreme_rows
