// Held bytes in chunks of every size: what is appended, with room made ahead or not, truncated
// and appended again reads back the same, run by run.
#include "held_bytes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
          ASSERT_TRUE(held.append(bytes));
          expected += bytes;
          break;
        case 1:
          // Room made ahead, as a new extreme's bytes are, then filled.
          ASSERT_TRUE(held.reserve(held.size() + size));
          ASSERT_TRUE(held.append(bytes));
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

// A hold cut down gives its chunks back but for one spare beyond its bytes, so that an extreme
// replaced by a shorter one does not keep the memory of the longer.
TEST(held_bytes, gives_back_all_but_one_spare_chunk_when_truncated) {
  held_bytes held(4);
  ASSERT_TRUE(held.append(std::string(40, '7')));
  EXPECT_EQ(held.chunk_count(), 10U);
  // Sizes and the chunks that stay: those in use, and one spare.
  const struct {
    std::uint64_t size;
    std::size_t chunks;
  } cuts[] = {{40, 10}, {33, 10}, {32, 9}, {5, 3}, {4, 2}, {0, 1}};
  for (const auto& cut : cuts) {
    held.truncate(cut.size);
    EXPECT_EQ(held.chunk_count(), cut.chunks) << "truncated to " << cut.size;
  }
}

// Room is made in whole chunks, as many as the size needs and not one more: a chunk too many
// is a chunk of address space, up to a large page, for each extreme.
TEST(held_bytes, reserves_exactly_the_chunks_that_a_size_needs) {
  const struct {
    std::uint64_t size;
    std::size_t chunks;
  } sizes[] = {{0, 0}, {1, 1}, {3, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {40, 10}, {41, 11}};
  for (const auto& size : sizes) {
    held_bytes held(4);
    ASSERT_TRUE(held.reserve(size.size));
    EXPECT_EQ(held.chunk_count(), size.chunks) << "room for " << size.size;
    // Room already made is not made again.
    ASSERT_TRUE(held.reserve(size.size));
    EXPECT_EQ(held.chunk_count(), size.chunks) << "room for " << size.size << ", twice";
  }
}

}  // namespace
}  // namespace extreme_rows
