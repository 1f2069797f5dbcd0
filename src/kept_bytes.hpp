// Where the tracker finds the bytes of the extremes when it compares a token with them: held
// in memory, or in place in a mapping of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "failure.hpp"

namespace extreme_rows {

enum class extreme_role { smallest, largest };

// A token comes as begin, pieces, and keep if it becomes an extreme; the next begin drops it
// otherwise.
class kept_bytes {
 public:
  kept_bytes() = default;
  kept_bytes(const kept_bytes&) = delete;
  kept_bytes& operator=(const kept_bytes&) = delete;
  virtual ~kept_bytes() = default;

  // A token starts at `offset` of the input.
  virtual void begin(std::uint64_t offset) = 0;
  // A piece of the token in progress that is not its last; it is never empty.
  [[nodiscard]] virtual failure add_piece(std::span<const char> bytes) = 0;

  // The bytes of extreme `role` from `at`, which is below its length: as many as lie together,
  // at least one and at most `count`. Bytes that would have to be read again are given only
  // when `may_read`; without it the run may be empty.
  [[nodiscard]] virtual failure run_of(extreme_role role, std::uint64_t at, std::size_t count,
                                       bool may_read, std::span<const char>& run) = 0;

  // The token in progress, of `length` bytes in all and ending with `last`, becomes extreme
  // `role`. Its first `shared` bytes are those of the extreme that it replaces.
  [[nodiscard]] virtual failure keep(extreme_role role, std::uint64_t length,
                                     std::span<const char> last, std::uint64_t shared) = 0;
  // Extreme `role` becomes the same token as extreme `from`, as the first token is both.
  virtual void copy(extreme_role role, extreme_role from) = 0;

  // False once the bytes may have changed under the tracker since they were compared, as a
  // mapped file's do when it is written to: then the extremes' bytes need not agree with what
  // was found of them. Held bytes never change.
  virtual bool is_steady() { return true; }
};

}  // namespace extreme_rows
