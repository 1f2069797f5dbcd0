// Where the scan's blocks come from: reads into a buffer, or views of a mapping.
#pragma once

#include <cstdint>
#include <span>

#include "failure.hpp"

namespace extreme_rows {

class block_source {
 public:
  block_source() = default;
  block_source(const block_source&) = delete;
  block_source& operator=(const block_source&) = delete;
  virtual ~block_source() = default;

  // The next bytes of the input, which follow the last block's; empty at the end. A block stays
  // valid until the next one is asked for.
  [[nodiscard]] virtual failure next_block(std::span<const char>& block) = 0;

  // False when what was handed out may belong to no one version of the input: it was written
  // to since it was opened, or a part of it could not be read.
  virtual bool is_unchanged() = 0;
};

}  // namespace extreme_rows
