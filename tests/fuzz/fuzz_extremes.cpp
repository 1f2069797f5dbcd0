// Differential fuzzing: the real decoding, scan and tracker against the plain reference, on any
// bytes, received in reads of sizes that the input itself chooses.
//
// The first four bytes of an input are settings, the rest is the file:
//   byte 0: the block size of the program's reads: 0 gives 4096 bytes (one block takes any
//           input whole) with the program's own keep limit and chunks of 4 KiB; 1 to 127 give
//           1 to 64 bytes, 128 to 255 give 64 to 1024 bytes in steps of 64, so that the decoder's
//           copy of 16 units at once has room to run
//   byte 1: the longest token kept in memory (0 to 31 bytes) and the size of held chunks; for
//           byte 0 other than 0, with byte 2, also the row limit, 1 to 64 rows, so that short
//           inputs reach it too (with byte 0 at 0, the program's 1000)
//   byte 2: bit 0, whether the input can be read again; bits 1 to 7, a pattern of raw reads:
//           1 byte, or as byte 0 picks, a few bytes or as many as asked
//   byte 3: bits 0 to 6: 0, the file stays as it is; N, it is written to once N * 16 - 15
//           bytes are read; bit 7, for byte 0 other than 0: tokens are matched with the
//           extremes ahead of their end whatever their length (set) or only as their pieces
//           come (clear)
// An input that can be read again is then also seen in place, through a real mapping of a file
// with its bytes, pages given back every few blocks, but for byte 1's low 3 bits of each
// extreme: with byte 3's N it is written to while it is seen, which the scan finds at its end.
// Blocks are kept small: a block of the program's 256 KiB, allocated and freed on every input,
// costs the sanitizer's allocator more than the input itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory_input.hpp"
#include "program.hpp"
#include "reference.hpp"

// The name is libFuzzer's.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  if (size < 4)
    return 0;
  using namespace extreme_rows;
  scan_settings settings;
  settings.read_size = 4096;
  settings.chunk_size = 4096;
  if (data[0] != 0) {
    settings.read_size = data[0] < 128 ? 1 + data[0] % 64 : 64 * (1 + data[0] % 16);
    settings.keep_limit = data[1] % 32;
    settings.chunk_size = 1 + data[1] / 32;
    settings.row_limit = 1 + (data[1] + 3 * data[2]) % 64;
    settings.match_ahead_length = (data[3] & 0x80) != 0 ? 0 : SIZE_MAX;
  }
  const bool is_seekable = (data[2] & 1) != 0;
  const std::size_t raw_read = data[0] % 3 == 0 ? settings.read_size : 1 + data[0] % 7 * 9;
  std::vector<std::size_t> blocks;
  for (int bit = 1; bit < 8; ++bit)
    blocks.push_back((data[2] >> bit & 1) != 0 ? 1 : raw_read);
  const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);

  const auto expected = testing::reference_rows(testing::decode_text(bytes),
                                                static_cast<std::size_t>(settings.row_limit));
  const std::size_t change = data[3] & 0x7F;
  for (const bool is_in_place : {false, true}) {
    if (is_in_place && !is_seekable)
      break;
    testing::memory_input input(bytes, is_seekable);
    input.block_sizes = blocks;
    if (is_in_place) {
      settings.mapping = mapping_choice::always;
      settings.release_step = 2 * settings.read_size;
      settings.resident_limit = data[1] % 8;
      input.is_written = change != 0;
    } else if (change != 0) {
      input.change_after = change * 16 - 15;
    }
    const scan_outcome got = scan_text(input, settings);
    // A change is seen once the scan has read past it, and only then.
    if (input.is_written || input.position() >= input.change_after) {
      if (got.failed != failure::read_failed)
        std::abort();
      continue;
    }
    if (!expected) {
      if (got.failed != failure::none || got.status != scan_status::no_token)
        std::abort();
      continue;
    }
    if (got.status != scan_status::found || got.smallest_row != expected->first ||
        got.largest_row != expected->second)
      std::abort();
  }
  return 0;
}
