// Memory running out at each allocation of a scan in turn: every one must end the scan with
// out_of_memory and nothing else, and a scan gives back all that it took. The unit tests are
// linked with the C library's aligned allocator wrapped by the functions here, so that they run
// the program's own memory code, and with forms of operator new that take memory there too, so
// that an allocation made in any way while a scan runs is counted and can be made to fail: one
// made by a throwing operator new would escape the scan and fail the test.
#include <gtest/gtest.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "live_memory.hpp"
#include "memory.hpp"
#include "memory_input.hpp"
#include "program.hpp"
#include "read_source.hpp"
#include "text_source.hpp"

namespace {

// While is_counting, counts the allocations and fails the one with the number
// failing_allocation (from 1).
bool is_counting = false;
int allocations_made = 0;
int failing_allocation = 0;
// The bytes allocated and not given back yet, counted always.
std::size_t live_bytes = 0;

bool is_failing_now() { return is_counting && ++allocations_made == failing_allocation; }

// The allocations not given back yet, by address, so that a release knows its size: free is
// called for what the C library took in other ways too, which is not here.
struct live_allocation {
  const void* bytes;
  std::size_t size;
};
constexpr std::size_t live_slots = std::size_t{1} << 16;
std::array<live_allocation, live_slots> live{};
std::size_t live_count = 0;

std::size_t home_of(const void* bytes) {
  return reinterpret_cast<std::uintptr_t>(bytes) / alignof(std::max_align_t) % live_slots;
}

void remember(const void* bytes, std::size_t size) {
  assert(live_count + 1 < live_slots);
  std::size_t at = home_of(bytes);
  while (live[at].bytes != nullptr)
    at = (at + 1) % live_slots;
  live[at] = {bytes, size};
  ++live_count;
  live_bytes += size;
}

// Open addressing with the entries after a freed slot moved back, so that no search stops short.
void forget(const void* bytes) {
  if (bytes == nullptr)
    return;
  std::size_t hole = home_of(bytes);
  while (live[hole].bytes != bytes) {
    if (live[hole].bytes == nullptr)
      return;
    hole = (hole + 1) % live_slots;
  }
  live_bytes -= live[hole].size;
  --live_count;
  for (std::size_t next = (hole + 1) % live_slots; live[next].bytes != nullptr;
       next = (next + 1) % live_slots) {
    const std::size_t home = home_of(live[next].bytes);
    const bool is_reached =
        hole <= next ? hole < home && home <= next : hole < home || home <= next;
    if (!is_reached) {
      live[hole] = live[next];
      hole = next;
    }
  }
  live[hole] = {};
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
#ifdef _WIN32
// The C library's functions are called through the import table: the wrapped names are its slots.
using allocate_function = void* (*)(std::size_t, std::size_t);
using release_function = void (*)(void*);
extern "C" allocate_function __real___imp__aligned_malloc;
extern "C" release_function __real___imp__aligned_free;

namespace {

void* allocate_counted(std::size_t size, std::size_t alignment) {
  if (is_failing_now())
    return nullptr;
  void* bytes = __real___imp__aligned_malloc(size, alignment);
  if (bytes != nullptr)
    remember(bytes, size);
  return bytes;
}

void release_counted(void* bytes) {
  forget(bytes);
  __real___imp__aligned_free(bytes);
}

}  // namespace

extern "C" {
allocate_function __wrap___imp__aligned_malloc = allocate_counted;
release_function __wrap___imp__aligned_free = release_counted;
}
#else
extern "C" int __real_posix_memalign(void** bytes, std::size_t alignment, std::size_t size);
extern "C" void __real_free(void* bytes);

extern "C" int __wrap_posix_memalign(void** bytes, std::size_t alignment, std::size_t size) {
  if (is_failing_now())
    return ENOMEM;
  const int made = __real_posix_memalign(bytes, alignment, size);
  if (made == 0)
    remember(*bytes, size);
  return made;
}

extern "C" void __wrap_free(void* bytes) {
  forget(bytes);
  __real_free(bytes);  // NOLINT(cppcoreguidelines-no-malloc)
}
#endif
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)

namespace {

void* allocate(std::size_t size, std::size_t alignment) {
  return extreme_rows::allocate_memory(size,
                                       alignment == 0 ? alignof(std::max_align_t) : alignment);
}

void release(void* bytes) {
  if (bytes != nullptr)
    extreme_rows::release_memory(bytes);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* bytes = allocate(size, alignment);
  if (bytes == nullptr)
    throw std::bad_alloc();
  return bytes;
}

std::size_t width(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads,cert-dcl54-cpp,hicpp-new-delete-operators)
void* operator new(std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) {
  return allocate_or_throw(size, width(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return allocate_or_throw(size, width(al));
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, width(al));
}
void* operator new[](std::size_t size, std::align_val_t al,
                     const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, width(al));
}
void operator delete(void* bytes) noexcept { release(bytes); }
void operator delete[](void* bytes) noexcept { release(bytes); }
void operator delete(void* bytes, std::size_t /*size*/) noexcept { release(bytes); }
void operator delete[](void* bytes, std::size_t /*size*/) noexcept { release(bytes); }
void operator delete(void* bytes, std::align_val_t /*al*/) noexcept { release(bytes); }
void operator delete[](void* bytes, std::align_val_t /*al*/) noexcept { release(bytes); }
void operator delete(void* bytes, std::size_t /*size*/, std::align_val_t /*al*/) noexcept {
  release(bytes);
}
void operator delete[](void* bytes, std::size_t /*size*/, std::align_val_t /*al*/) noexcept {
  release(bytes);
}
void operator delete(void* bytes, const std::nothrow_t& /*tag*/) noexcept { release(bytes); }
void operator delete[](void* bytes, const std::nothrow_t& /*tag*/) noexcept { release(bytes); }
void operator delete(void* bytes, std::align_val_t /*al*/, const std::nothrow_t& /*tag*/) noexcept {
  release(bytes);
}
void operator delete[](void* bytes, std::align_val_t /*al*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  release(bytes);
}
// NOLINTEND(misc-new-delete-overloads,cert-dcl54-cpp,hicpp-new-delete-operators)

namespace extreme_rows {

std::size_t testing::live_bytes() { return ::live_bytes; }

namespace {

struct allocation_case {
  const char* name;
  std::string bytes;
  bool is_seekable;
};

std::string numbers() {
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += std::to_string(i * 7919 % 1000) + "\n";
  return text;
}

// UTF-16 LE text of plain ASCII.
std::string utf16le(const std::string& ascii, bool is_big_endian = false) {
  std::string bytes = is_big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    bytes += is_big_endian ? '\0' : c;
    bytes += is_big_endian ? c : '\0';
  }
  return bytes;
}

std::string utf32le(const std::string& ascii) {
  std::string bytes("\xFF\xFE\0\0", 4);
  for (const char c : ascii)
    bytes += std::string(1, c) + std::string(3, '\0');
  return bytes;
}

TEST(allocation_failure, every_allocation_of_a_scan_can_fail_into_out_of_memory) {
  // Tokens longer than the keep limit and than a chunk, equal in length, so that extremes are
  // held, kept in several chunks and read again.
  const std::string long_tokens = std::string(40, '5') + "\n" + std::string(40, '7') + "\n" +
                                  std::string(40, '6') + "\n" + std::string(41, '1') + "\n";
  const allocation_case cases[] = {
      {"plain bytes", numbers(), true},
      {"a UTF-8 mark", "\xEF\xBB\xBF" + numbers(), true},
      {"UTF-16 LE", utf16le(numbers()), true},
      {"UTF-16 BE", utf16le(numbers(), true), true},
      {"UTF-32 LE", utf32le(numbers()), true},
      {"tokens past the keep limit", long_tokens, true},
      {"ties past the keep limit, each in one block", "555555555555\n555555555555\n", true},
      // The second extreme copies what it shares with the first, which was both extremes.
      {"a second extreme alike the first", "555555555555\n555555555556\n", true},
      {"a pipe", numbers(), false},
      {"long tokens from a pipe", long_tokens, false},
      {"a long last token without a line end", "5\n" + std::string(30, '7'), true},
  };
  scan_settings settings;
  settings.read_size = 16;
  settings.keep_limit = 8;
  settings.chunk_size = 4;
  for (const auto& c : cases) {
    // The allocations of a run in which none fails.
    testing::memory_input whole(c.bytes, c.is_seekable);
    const std::size_t held_before = live_bytes;
    allocations_made = 0;
    failing_allocation = 0;
    is_counting = true;
    const scan_outcome found = scan_text(whole, settings);
    is_counting = false;
    const int allocations = allocations_made;
    ASSERT_EQ(found.status, scan_status::found) << c.name;
    EXPECT_EQ(live_bytes, held_before) << c.name << ": not all given back";
    EXPECT_GE(allocations, 2) << c.name;
    for (int failing = 1; failing <= allocations; ++failing) {
      testing::memory_input input(c.bytes, c.is_seekable);
      const std::size_t held_then = live_bytes;
      allocations_made = 0;
      failing_allocation = failing;
      is_counting = true;
      const scan_outcome got = scan_text(input, settings);
      is_counting = false;
      EXPECT_EQ(got.failed, failure::out_of_memory)
          << c.name << ", allocation " << failing << " of " << allocations;
      EXPECT_EQ(live_bytes, held_then)
          << c.name << ", allocation " << failing << ": not all given back";
    }
  }
}

// From a pipe every byte of an extreme is held: when a token replaces the largest, the bytes of
// the one it replaced are given back at once, not when the next token begins (short tokens
// between the extremes' lengths never begin one), so that what stays held is what must be.
TEST(allocation, gives_back_a_replaced_extreme_from_a_pipe_at_once) {
  constexpr std::size_t chunk = 1024;
  constexpr std::size_t length = 256 * chunk;
  const std::string first(length, '7');
  const std::string second(length + 1, '7');
  testing::memory_input pipe("5\n" + first + "\n" + second + "\n", false);
  const scan_settings settings{.read_size = chunk, .chunk_size = chunk};
  read_source source(pipe, settings);
  // What is held once the first is the largest, at the first block after it; and at the last
  // block, once the second has replaced it.
  std::size_t holding_first = 0;
  std::size_t at_the_end = 0;
  testing::hooked_source hooked(source, 0, [&] {
    if (holding_first == 0 && pipe.position() > 2 + length + 1)
      holding_first = live_bytes;
    at_the_end = live_bytes;
  });
  const scan_outcome got = scan_source_of(hooked, settings);
  ASSERT_EQ(got.largest_row, 3);
  ASSERT_GT(holding_first, length);
  // One byte more is held, and a chunk or two to spare with their tables: never the first's.
  EXPECT_LT(at_the_end, holding_first + length / 2)
      << "held with the first: " << holding_first << ", with the second: " << at_the_end;
}

}  // namespace
}  // namespace extreme_rows
