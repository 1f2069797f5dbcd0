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
          held.append(bytes);
          expected += bytes;
          break;
        case 1:
          // Room made ahead, as a new extreme's bytes are, then filled.
          held.reserve(held.size() + size);
          held.append(bytes);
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

}  // namespace
}  // namespace extreme_rows
