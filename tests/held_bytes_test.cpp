// Held bytes in chunks of every size: what is appended, with room made ahead or not, truncated
// and appended again reads back the same, run by run.
#include "held_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "live_memory.hpp"
#include "memory.hpp"
#include "resident_pages.hpp"

namespace extreme_rows {
namespace {

std::string read_back(const held_bytes& held) {
  std::string bytes;
  while (bytes.size() < held.size()) {
    const auto run = held.run_at(bytes.size());
    EXPECT_FALSE(run.empty());
    bytes.append(run.data(), run.size());
  }
  return bytes;
}

TEST(held_bytes, reads_back_what_was_put_in_any_chunks) {
  std::mt19937 random(11);
  for (const std::size_t chunk : {1U, 2U, 3U, 7U, 64U, 100000U}) {
    held_bytes held(chunk);
    std::string expected;
    for (int round = 0; round < 60; ++round) {
      const std::size_t size = random() % 50;
      std::string bytes(size, '\0');
      for (char& byte : bytes)
        byte = static_cast<char>(random());
      switch (random() % 3) {
        case 0:
          ASSERT_EQ(held.append(bytes), failure::none);
          expected += bytes;
          break;
        case 1:
          // Room made ahead, as a new extreme's bytes are, then filled.
          ASSERT_EQ(held.reserve(held.size() + size), failure::none);
          ASSERT_EQ(held.append(bytes), failure::none);
          expected += bytes;
          break;
        default: {
          const std::size_t kept = expected.empty() ? 0 : random() % expected.size();
          held.truncate(kept);
          expected.resize(kept);
        }
      }
      ASSERT_EQ(held.size(), expected.size()) << "chunk " << chunk << ", round " << round;
      ASSERT_EQ(read_back(held), expected) << "chunk " << chunk << ", round " << round;
    }
  }
}

// Chunks as large as a page, so that the table of them, a pointer each, is far smaller than one:
// the memory that a hold takes in whole chunks is then the number of its chunks.
constexpr std::size_t page = 4096;

std::size_t chunks_taken_since(std::size_t live_before) {
  return (testing::live_bytes() - live_before) / page;
}

// A hold cut down gives its chunks back but for one spare beyond its bytes, so that an extreme
// replaced by a shorter one does not keep the memory of the longer.
TEST(held_bytes, gives_back_all_but_one_spare_chunk_when_truncated) {
  const std::size_t before = testing::live_bytes();
  held_bytes held(page);
  ASSERT_EQ(held.append(std::string(10 * page, '7')), failure::none);
  EXPECT_EQ(chunks_taken_since(before), 10U);
  // Sizes and the chunks that stay: those in use, and one spare.
  const struct {
    std::uint64_t size;
    std::size_t chunks;
  } cuts[] = {{10 * page, 10}, {8 * page + 1, 10}, {8 * page, 9}, {page + 1, 3}, {page, 2}, {0, 1}};
  for (const auto& cut : cuts) {
    held.truncate(cut.size);
    EXPECT_EQ(chunks_taken_since(before), cut.chunks) << "truncated to " << cut.size;
  }
}

// Room is made in whole chunks, as many as the size needs and not one more: a chunk too many
// is a chunk of address space, up to a large page, for each extreme.
TEST(held_bytes, reserves_exactly_the_chunks_that_a_size_needs) {
  const struct {
    std::uint64_t size;
    std::size_t chunks;
  } sizes[] = {{0, 0},
               {1, 1},
               {page - 1, 1},
               {page, 1},
               {page + 1, 2},
               {2 * page, 2},
               {2 * page + 1, 3},
               {10 * page, 10},
               {10 * page + 1, 11}};
  for (const auto& size : sizes) {
    const std::size_t before = testing::live_bytes();
    held_bytes held(page);
    ASSERT_EQ(held.reserve(size.size), failure::none);
    EXPECT_EQ(chunks_taken_since(before), size.chunks) << "room for " << size.size;
    // Room already made is not made again.
    ASSERT_EQ(held.reserve(size.size), failure::none);
    EXPECT_EQ(chunks_taken_since(before), size.chunks) << "room for " << size.size << ", twice";
  }
}

// A short token costs only the small pages that it touches: a hold's first chunk is 64 KiB.
// Every later chunk, of a token long enough to need one, is a large page of its own, which the
// system makes at one fault where it can: each small page would cost a fault of its own.
constexpr std::size_t large_page = std::size_t{2048} * 1024;

failure hold_a_long_token(held_bytes& held) {
  if (const failure failed = held.append(std::string(100, '7')); failed != failure::none)
    return failed;
  EXPECT_EQ(held.run_at(0).size(), 100U);
  return held.append(std::string(5 * large_page, '7'));
}

// The memory that a hold's large chunks take: on Linux the address space of the process
// (VmSize of /proc/self/status), in which they are mapped; elsewhere what the wrapped allocator
// counts, which takes them.
std::size_t large_chunk_bytes() {
#ifdef __linux__
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0)
      return static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
  }
  ADD_FAILURE() << "no VmSize in /proc/self/status";
  return 0;
#else
  return testing::live_bytes();
#endif
}

// Cut to nothing, a hold of large chunks keeps its small first chunk and a large one to spare,
// so that the next long token costs no new large page.
TEST(held_bytes, keeps_a_large_chunk_to_spare_when_cut_to_nothing) {
  held_bytes held(large_page);
  const std::string bytes(3 * large_page, '7');
  const std::size_t before = large_chunk_bytes();
  ASSERT_EQ(held.append(bytes), failure::none);
  held.truncate(0);
  // Beside the large chunk, the small first one and the table, where they come to lie; and the
  // process's other memory, which may have moved by a few pages.
  const std::size_t kept = large_chunk_bytes() - before;
  EXPECT_GE(kept, large_page / 2);
  EXPECT_LT(kept, large_page + large_page / 2);
}

// A hold reserves no more address space than its chunks take, however they must be aligned:
// the C library's aligned allocation of a large page reserves two.
TEST(held_bytes, reserves_only_the_address_space_that_it_holds) {
  held_bytes held(large_page);
  const std::string bytes(8 * large_page, '7');
  const std::size_t before = large_chunk_bytes();
  ASSERT_EQ(held.append(bytes), failure::none);
  const std::size_t taken = large_chunk_bytes() - before;
  EXPECT_GE(taken, 8 * large_page - large_page / 2);
  EXPECT_LT(taken, 9 * large_page + large_page / 2);
}

// Memory in pages that cannot be had is no memory: no address space past the largest, or none
// at all, gives a null pointer, not a crash.
TEST(held_bytes, takes_no_pages_past_the_address_space) {
  EXPECT_EQ(allocate_memory(SIZE_MAX, 16), nullptr);
  EXPECT_EQ(allocate_pages(SIZE_MAX, large_page), nullptr);
  // Half of a 64-bit address space is more than any system maps; a 32-bit one may map half.
  if (sizeof(std::size_t) >= 8) {
    EXPECT_EQ(allocate_pages(SIZE_MAX / 2 / large_page * large_page, large_page), nullptr);
  }
}

// A short token's chunk is the small first one, placed as any small allocation is: neither
// aligned to a large page nor advised as one, over memory past its own.
TEST(held_bytes, holds_a_short_token_in_one_small_chunk) {
  const std::size_t before = testing::live_bytes();
  held_bytes held(large_page);
  ASSERT_EQ(held.append(std::string(100, '7')), failure::none);
  const std::size_t taken = testing::live_bytes() - before;
  EXPECT_GE(taken, std::size_t{64} * 1024);
  EXPECT_LT(taken, std::size_t{64} * 1024 + page);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(held.run_at(0).data()) % large_page, 0U);
}

TEST(held_bytes, holds_a_short_token_in_small_pages_and_a_long_one_in_large) {
  held_bytes held(large_page);
  ASSERT_EQ(hold_a_long_token(held), failure::none);
  EXPECT_EQ(held.run_at(0).size(), std::size_t{64} * 1024) << "the first chunk";
  for (const std::uint64_t chunk :
       {std::uint64_t{64} * 1024, std::uint64_t{64} * 1024 + large_page}) {
    const auto run = held.run_at(chunk);
    EXPECT_EQ(run.size(), large_page) << "the chunk at " << chunk;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(run.data()) % large_page, 0U)
        << "the chunk at " << chunk << " starts on a large page";
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// As the system says of them (left out under qemu-user, whose /proc/self/smaps is the emulator's
// own; and under the address sanitizer, whose allocator places the chunks where the system
// makes no large page of them: the program's own, the C library's, makes one of each).
TEST(held_bytes, has_the_system_make_its_later_chunks_large_pages) {
  if (!testing::are_large_pages_made())
    GTEST_SKIP() << "the system makes no large pages";
  held_bytes held(large_page);
  ASSERT_EQ(hold_a_long_token(held), failure::none);
  for (const std::uint64_t chunk :
       {std::uint64_t{64} * 1024, std::uint64_t{64} * 1024 + large_page})
    EXPECT_GE(testing::large_page_kib_at(held.run_at(chunk).data()), 2048)
        << "the chunk at " << chunk << " is in a large page";
}
#endif

}  // namespace
}  // namespace extreme_rows
