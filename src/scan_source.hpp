// What the scan reads: the input's blocks in order, and the bytes of the extremes that it
// compares tokens with, wherever they are (read and held, or in place in a mapping).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "failure.hpp"

namespace extreme_rows {

enum class extreme_role { smallest, largest };

// Where no token goes on from one block into the next.
constexpr std::uint64_t no_open_token = std::numeric_limits<std::uint64_t>::max();

// Offsets count from the first byte of the text. A failure ends the scan: the source is not
// to be used after one.
class scan_source {
 public:
  scan_source() = default;
  scan_source(const scan_source&) = delete;
  scan_source& operator=(const scan_source&) = delete;
  virtual ~scan_source() = default;

  // The bytes that follow the last block's; empty at the end. A block stays valid until the
  // next one is asked for. `open_token` is where the token that the last block ends inside
  // starts (no_open_token where none does): its bytes are still wanted, as it may become an
  // extreme.
  [[nodiscard]] virtual failure next_block(std::uint64_t open_token,
                                           std::span<const char>& block) = 0;

  // The bytes of extreme `role` from `at`, which is below its length: as many as lie
  // together, at least one and at most `count`. Valid until the next call.
  [[nodiscard]] virtual failure extreme_run(extreme_role role, std::uint64_t at, std::size_t count,
                                            std::span<const char>& run) = 0;

  // The token of `length` bytes at `offset`, which ends in the current block (or at the end of
  // the input), becomes extreme `role`. Its first `shared` bytes are those of the extreme that
  // it replaces, which a source that holds the extremes need not copy again.
  [[nodiscard]] virtual failure keep(extreme_role role, std::uint64_t offset, std::uint64_t length,
                                     std::uint64_t shared) = 0;
  // Extreme `role` becomes the same token as extreme `from`, as the first token is both.
  virtual void copy(extreme_role role, extreme_role from) = 0;

  // The one check, once the scan has ended, of whether what was handed out is one version of
  // the input: read_failed when the input was written to since it was opened, or a part of it
  // could not be read.
  [[nodiscard]] virtual failure finish() = 0;
};

}  // namespace extreme_rows
