// Differential fuzzing: the real decoding, scan and tracker against the plain reference, on any
// bytes, received in reads of sizes that the input itself chooses.
//
// The first three bytes of an input are settings, the rest is the file:
//   byte 0: the size of the reads (1 to 64 bytes; 0 gives the program's own read size and keep
//           limit, with chunks of 4 KiB: a chunk of the program's 2 MiB, aligned for large
//           pages, costs the sanitizer's allocator a fill of fresh memory on every input)
//   byte 1: the longest token kept in memory (0 to 31 bytes) and the size of held chunks
//   byte 2: bit 0, whether the input can be read again; bits 1 to 7, a pattern of short reads
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoded_input.hpp"
#include "memory_source.hpp"
#include "reference.hpp"
#include "scan.hpp"

// The name is libFuzzer's.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  if (size < 3)
    return 0;
  using namespace extreme_rows;
  scan_settings settings;
  settings.chunk_size = 4096;
  if (data[0] != 0) {
    settings.read_size = 1 + data[0] % 64;
    settings.keep_limit = data[1] % 32;
    settings.chunk_size = 1 + data[1] / 32;
  }
  const bool is_seekable = (data[2] & 1) != 0;
  std::vector<std::size_t> blocks;
  for (int bit = 1; bit < 8; ++bit)
    blocks.push_back((data[2] >> bit & 1) != 0 ? 1 : 1 + data[0] % 7 * 9);
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  testing::memory_source input(bytes, is_seekable);
  input.block_sizes = blocks;
  decoded_input text(input, settings.read_size);
  const scan_outcome got = scan_input(text, settings);
  const auto expected = testing::reference_rows(testing::decode_text(bytes));
  if (!expected) {
    if (got.status != scan_status::no_token)
      std::abort();
    return 0;
  }
  if (got.status != scan_status::found || got.smallest_row != expected->first ||
      got.largest_row != expected->second)
    std::abort();
  return 0;
}
