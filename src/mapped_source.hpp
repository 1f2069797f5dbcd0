// The scan's source for a file seen in place: its blocks are views of the file's mapping, and
// an extreme is where it stands in the file, its bytes viewed there when a token is compared
// with it. POSIX only.
#pragma once

#ifndef _WIN32

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_input.hpp"
#include "file_mapping.hpp"
#include "scan_settings.hpp"
#include "scan_source.hpp"

namespace extreme_rows {

// The pages that the scan has passed are given back each time it has gone release_step
// further, but for the first resident_limit bytes of each extreme and of the token that goes
// on, which are compared again: so the program's memory stays within a few steps and limits,
// however long the file and its tokens.
class mapped_source final : public scan_source {
 public:
  // `file` is the open file whose changes finish asks about. Uses the settings' read size (the
  // size of a block), release step, resident limit and populate step.
  mapped_source(const file_mapping& mapping, byte_input& file, const scan_settings& settings);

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
    std::uint64_t length = 0;
  };
  static int index_of(extreme_role role) { return role == extreme_role::smallest ? 0 : 1; }
  void release_behind(std::uint64_t until, std::uint64_t open_token);

  const file_mapping& mapping_;
  byte_input& file_;
  std::span<const char> text_;
  std::size_t block_size_;
  std::uint64_t release_step_;
  std::uint64_t resident_limit_;
  std::uint64_t populate_step_;

  std::uint64_t position_ = 0;       // where the next block starts
  std::uint64_t released_at_ = 0;    // where the scan was when pages were last given back
  std::uint64_t populated_ = 0;      // where the pages mapped ahead of the scan end
  std::uint64_t extremes_seen_ = 0;  // bytes of extremes past their resident limit, since then
  extreme extremes_[2];
};

}  // namespace extreme_rows

#endif
