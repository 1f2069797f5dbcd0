// The reading interface of every input that the scan takes its bytes from (a file, text
// decoded from one, or a test's bytes); scan_source is the layer above, which the scan reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "failure.hpp"
#include "scan_settings.hpp"

namespace extreme_rows {

class file_mapping;

struct read_result {
  std::size_t count = 0;  // bytes placed at the start of the buffer; 0 at the end of input
  failure failed = failure::none;
};

// An input hands out its bytes in order, in pieces of whatever size suits it. A seekable input
// (a regular file) also hands out bytes that were read before, by their offset from the start,
// as pread does; the scan then keeps long tokens by their offset instead of in memory.
class byte_input {
 public:
  byte_input() = default;
  byte_input(const byte_input&) = delete;
  byte_input& operator=(const byte_input&) = delete;
  virtual ~byte_input() = default;

  virtual read_result read(std::span<char> into) = 0;

  virtual bool is_seekable() const = 0;

  // Reads from `offset`; a count short of the buffer means that the input ends sooner.
  virtual read_result read_at(std::uint64_t offset, std::span<char> into) = 0;

  // Where the byte at `offset` lies in the file that the input reads in the end, for reads
  // that want to be in step with their buffers.
  virtual std::uint64_t file_offset(std::uint64_t offset) const { return offset; }

  // False when a regular file has been written to since it was opened (its size or one of its
  // times differs, or a watch saw the change), so that what was read of it may belong to no one
  // version of it.
  virtual bool is_unchanged() = 0;

  // The bytes from `start` on, seen in place through a mapping of the whole file, which the
  // input owns, where `choice` says so; null when they are to be read (text that is converted,
  // not a regular file, nothing to map, the system refuses, or reads are faster). Reads in order
  // may have been made before: the mapping does not depend on them.
  virtual const file_mapping* map(std::uint64_t /*start*/, bool /*is_converted*/,
                                  mapping_choice /*choice*/) {
    return nullptr;
  }
};

}  // namespace extreme_rows
