// The floor of the tie shapes: a program that does only what an exact answer needs on a file
// of tokens of one length, one to a line, alike for most of their length, and nothing else
// (no separator search, no general input, no checks). Never part of the product.
//
//   floor read|map FILE
//
// Both read each byte of the file once and compare each token once with the largest, in one
// pass, and with the smallest only past the prefix that the two extremes share, over which its
// order against the largest is its order against the smallest: the least that the answer needs.
// read: the file in blocks of 256 KiB by read() into a page-aligned buffer, with the program's
//       advice of a sequential read; both extremes held whole in large pages, as the program
//       holds long tokens, and a new extreme's bytes copied only past what it shares with the
//       extreme that it replaces.
// map:  the file mapped, with the program's hints: large pages, the pages a few MiB ahead of
//       the scan mapped at once, and those behind it given back every 8 MiB but for the first
//       8 MiB of each extreme; each token compared in place.
// Prints the rows of the smallest and of the largest, as the program does.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;
constexpr std::size_t block = std::size_t{256} * 1024;
// The program's hints for a file seen in place.
constexpr std::size_t populate_step = 4 * mebibyte;
constexpr std::size_t release_step = 8 * mebibyte;
constexpr std::size_t resident = 8 * mebibyte;
constexpr std::size_t page = 4096;
// The room of a hold of the read floor: the tie shapes' tokens are 17 MiB at most.
constexpr std::size_t capacity = 64 * mebibyte;

// Where two runs first differ, and how: the sign of a[at] - b[at], 0 when they do not.
struct difference {
  int sign = 0;
  std::size_t at = 0;
};

// One pass over the bytes from memory: memcmp a block of 256 KiB at a time (long calls stream
// fastest), then only the block that differs in pages, the page in steps of 256 bytes and the
// step a byte at a time, each in the processor's cache.
difference compare(const char* a, const char* b, std::size_t count) {
  std::size_t at = 0;
  for (const std::size_t step : {std::size_t{262144}, std::size_t{4096}, std::size_t{256}}) {
    while (count - at > step && std::memcmp(a + at, b + at, step) == 0)
      at += step;
  }
  at = static_cast<std::size_t>(std::mismatch(a + at, a + count, b + at).first - a);
  if (at == count)
    return {0, count};
  return {static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]) ? -1 : 1, at};
}

void print(int smallest, int largest) {
  std::printf("Najmniejsza znajduje sie we wierszu: %d\nNajwieksza znajduje sie we wierszu: %d\n",
              smallest, largest);
}

// The token's order against the smallest, from its order against the largest and the prefix
// that the two extremes share: compared only past that prefix, and only where the order
// against the largest did not settle it within the prefix. `smallest` and `token` are the
// bytes from `from` on, `count` of them.
difference against_smallest(const difference& to_largest, std::size_t shared, std::size_t from,
                            const char* token, const char* smallest, std::size_t count,
                            const difference& so_far) {
  if (so_far.sign != 0)
    return so_far;
  if (to_largest.sign != 0 && to_largest.at < shared)
    return to_largest;
  const std::size_t first = std::max(from, std::min(shared, from + count));
  if (first >= from + count)
    return so_far;
  const difference d =
      compare(token + (first - from), smallest + (first - from), from + count - first);
  return {d.sign, first + d.at};
}

void advise(char* bytes, std::size_t first, std::size_t last, int advice) {
  first = first / page * page;
  if (first < last)
    (void)madvise(bytes + first, last - first, advice);
}

int in_place(int descriptor, std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (mapped == MAP_FAILED)
    return 1;
  char* bytes = static_cast<char*>(mapped);
  (void)madvise(bytes, size, MADV_HUGEPAGE);
  const auto length =
      static_cast<std::size_t>(static_cast<const char*>(std::memchr(bytes, '\n', size)) - bytes);
  const std::size_t rows = std::min<std::size_t>(size / (length + 1), 1000);
  std::size_t smallest = 0;
  std::size_t largest = 0;
  std::size_t shared = length;  // of the smallest and the largest
  std::size_t populated = 0;
  std::size_t released = 0;
  for (std::size_t row = 1; row < rows; ++row) {
    const std::size_t start = row * (length + 1);
    if (start + length > populated) {
      populated = std::min(size, std::max(populated, start) + populate_step);
      advise(bytes, start, populated, MADV_POPULATE_READ);
    }
    if (start - released >= release_step) {
      // Every page behind the token but the first pages of the two extremes.
      std::size_t kept[2] = {smallest * (length + 1), largest * (length + 1)};
      std::sort(kept, kept + 2);
      std::size_t from = 0;
      for (const std::size_t first : kept) {
        if (first > from)
          advise(bytes, (from + page - 1) / page * page, first / page * page, MADV_DONTNEED);
        from = std::max(from, first + std::min(length, resident));
      }
      if (from < start)
        advise(bytes, (from + page - 1) / page * page, start / page * page, MADV_DONTNEED);
      released = start;
    }
    const char* token = bytes + start;
    const difference to_largest = compare(token, bytes + largest * (length + 1), length);
    const difference to_smallest =
        against_smallest(to_largest, shared, 0, token, bytes + smallest * (length + 1), length, {});
    if (to_largest.sign > 0) {
      shared = to_smallest.at;
      largest = row;
    } else if (to_smallest.sign < 0) {
      shared = to_largest.at;
      smallest = row;
    }
  }
  print(static_cast<int>(smallest) + 1, static_cast<int>(largest) + 1);
  return 0;
}

// A hold of `size` bytes in large pages, as the program's holds of long tokens are.
struct hold {
  char* bytes = nullptr;
  explicit hold(std::size_t size) {
    constexpr std::size_t large_page = 2 * mebibyte;
    const std::size_t whole = (size + large_page - 1) / large_page * large_page;
    bytes = static_cast<char*>(std::aligned_alloc(large_page, std::max(whole, large_page)));
    if (bytes != nullptr)
      (void)madvise(bytes, whole, MADV_HUGEPAGE);
  }
  hold(const hold&) = delete;
  hold& operator=(const hold&) = delete;
  ~hold() { std::free(bytes); }
};

bool read_at(int descriptor, char* into, std::size_t count, off_t offset) {
  while (count != 0) {
    const ssize_t got = pread(descriptor, into, count, offset);
    if (got <= 0)
      return false;
    into += got;
    count -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

int by_reads(int descriptor) {
  (void)posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  char* buffer = static_cast<char*>(std::aligned_alloc(page, block));
  if (buffer == nullptr)
    return 1;
  // The first block holds the first token's length, or the token is longer than a block.
  ssize_t got = read(descriptor, buffer, block);
  if (got <= 0)
    return 1;
  auto filled = static_cast<std::size_t>(got);
  off_t position = 0;  // of the buffer's first byte
  // The first token, held as it streams, gives the length of every token; it is both extremes.
  // A hold has room for the longest token of the tie shapes, its pages touched as it fills.
  hold smallest(capacity);
  hold largest(capacity);
  if (smallest.bytes == nullptr || largest.bytes == nullptr)
    return 1;
  std::size_t length = 0;
  for (;;) {
    const std::size_t within = length - static_cast<std::size_t>(position);
    const void* end = std::memchr(buffer + within, '\n', filled - within);
    const std::size_t part =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer) - within
                       : filled - within;
    if (length + part > capacity)
      return 1;
    std::memcpy(largest.bytes + length, buffer + within, part);
    std::memcpy(smallest.bytes + length, buffer + within, part);
    length += part;
    if (end != nullptr)
      break;
    position += static_cast<off_t>(filled);
    got = read(descriptor, buffer, block);
    if (got <= 0)
      return 1;
    filled = static_cast<std::size_t>(got);
  }
  char* extremes[2] = {smallest.bytes, largest.bytes};
  int rows[2] = {1, 1};
  std::size_t shared = length;  // of the smallest and the largest
  for (int row = 1; row < 1000; ++row) {
    const off_t start = static_cast<off_t>(row) * static_cast<off_t>(length + 1);
    difference order[2] = {};
    std::size_t last_within = 0;  // where the token's last piece starts in the buffer
    std::size_t last_at = 0;      // and in the token
    // The token streams block by block, each piece compared with the largest, and with the
    // smallest past the prefix that the two share.
    for (std::size_t at = 0; at < length;) {
      while (start + static_cast<off_t>(at) >= position + static_cast<off_t>(filled)) {
        position += static_cast<off_t>(filled);
        got = read(descriptor, buffer, block);
        if (got <= 0) {
          print(rows[0], rows[1]);
          return 0;
        }
        filled = static_cast<std::size_t>(got);
      }
      const auto within = static_cast<std::size_t>(start + static_cast<off_t>(at) - position);
      const std::size_t count = std::min(filled - within, length - at);
      if (order[1].sign == 0) {
        const difference d = compare(buffer + within, extremes[1] + at, count);
        order[1] = {d.sign, at + d.at};
      }
      order[0] = against_smallest(order[1], shared, at, buffer + within, extremes[0] + at, count,
                                  order[0]);
      last_within = within;
      last_at = at;
      at += count;
    }
    const int replaced = order[1].sign > 0 ? 1 : order[0].sign < 0 ? 0 : -1;
    if (replaced < 0)
      continue;
    // The new extreme's bytes past what it shares with the one it replaces: from the last
    // piece, or read again where they start before it.
    std::size_t from = order[replaced].at;
    if (from < last_at) {
      if (!read_at(descriptor, extremes[replaced] + from, last_at - from,
                   start + static_cast<off_t>(from)))
        return 1;
      from = last_at;
    }
    std::memcpy(extremes[replaced] + from, buffer + last_within + (from - last_at), length - from);
    shared = order[1 - replaced].at;
    rows[replaced] = row + 1;
  }
  print(rows[0], rows[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor read|map FILE\n", stderr);
    return 2;
  }
  const int descriptor = open(argv[2], O_RDONLY);
  struct stat status = {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || status.st_size == 0)
    return 1;
  if (std::strcmp(argv[1], "map") == 0)
    return in_place(descriptor, static_cast<std::size_t>(status.st_size));
  return by_reads(descriptor);
}
