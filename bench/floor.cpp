// The floor of the tie shapes: a program that does only what an exact answer needs on a file
// of tokens of one length, one to a line, alike for most of their length, and nothing else
// (no separator search, no general input, no checks). Never part of the product.
//
//   floor read|map FILE
//
// read: the file in blocks of 256 KiB by read() into a page-aligned buffer; each token is
//       compared as it streams with the largest and the smallest, of which the first 8 MiB are
//       held and the rest read again by pread; a new extreme's bytes are read again to be held.
// map:  the file mapped (in large pages where it is cached so), each token compared in place
//       with the largest and the smallest.
// Prints the rows of the smallest and of the largest, as the program does.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t block = std::size_t{256} * 1024;
constexpr std::size_t keep = std::size_t{8} * 1024 * 1024;

// Where two runs first differ, and how: the sign of a[at] - b[at], 0 when they do not.
struct difference {
  int sign = 0;
  std::size_t at = 0;
};

// memcmp finds whether and how, in steps of 256 bytes, and only the step that differs is
// searched a byte at a time for where.
difference compare(const char* a, const char* b, std::size_t count) {
  if (std::memcmp(a, b, count) == 0)
    return {0, count};
  constexpr std::size_t step = 256;
  std::size_t at = 0;
  while (count - at > step && std::memcmp(a + at, b + at, step) == 0)
    at += step;
  at = static_cast<std::size_t>(std::mismatch(a + at, a + count, b + at).first - a);
  return {static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]) ? -1 : 1, at};
}

void print(int smallest, int largest) {
  std::printf("Najmniejsza znajduje sie we wierszu: %d\nNajwieksza znajduje sie we wierszu: %d\n",
              smallest, largest);
}

int in_place(int descriptor, std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (mapped == MAP_FAILED)
    return 1;
  // As the program asks: large pages, where the file's cached pages are large.
  (void)madvise(mapped, size, MADV_HUGEPAGE);
  const char* bytes = static_cast<const char*>(mapped);
  const auto length =
      static_cast<std::size_t>(static_cast<const char*>(std::memchr(bytes, '\n', size)) - bytes);
  const std::size_t rows = std::min<std::size_t>(size / (length + 1), 1000);
  std::size_t smallest = 0;
  std::size_t largest = 0;
  std::size_t shared = length;  // of the smallest and the largest
  for (std::size_t row = 1; row < rows; ++row) {
    const char* token = bytes + row * (length + 1);
    const difference to_largest = compare(token, bytes + largest * (length + 1), length);
    // Over the shared prefix the order against the largest is the order against the smallest.
    difference to_smallest = to_largest;
    if (to_largest.at >= shared) {
      const difference rest =
          compare(token + shared, bytes + smallest * (length + 1) + shared, length - shared);
      to_smallest = {rest.sign, shared + rest.at};
    }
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

// An extreme: its first bytes held, the rest read again.
struct held {
  std::vector<char> bytes;
  off_t offset = 0;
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
  char* buffer = static_cast<char*>(std::aligned_alloc(4096, block));
  char* again = static_cast<char*>(std::aligned_alloc(4096, block));
  // The length of every token: the first's, found before the scan.
  std::size_t length = 0;
  for (;;) {
    const ssize_t part = pread(descriptor, again, block, static_cast<off_t>(length));
    if (part <= 0)
      return 1;
    const void* end = std::memchr(again, '\n', static_cast<std::size_t>(part));
    if (end != nullptr) {
      length += static_cast<std::size_t>(static_cast<const char*>(end) - again);
      break;
    }
    length += static_cast<std::size_t>(part);
  }
  ssize_t got = read(descriptor, buffer, block);
  if (got <= 0)
    return 1;
  const std::size_t kept = std::min(length, keep);
  held extremes[2];  // the smallest, the largest
  for (held& extreme : extremes) {
    extreme.bytes.resize(kept);
    if (!read_at(descriptor, extreme.bytes.data(), kept, 0))
      return 1;
  }
  int rows[2] = {1, 1};
  std::size_t shared = length;  // of the smallest and the largest
  off_t position = 0;           // of the buffer's first byte
  auto filled = static_cast<std::size_t>(got);
  // The extreme's bytes from `at` for `count` bytes: held, or read again.
  const auto theirs = [&](const held& extreme, std::size_t at, std::size_t count) -> const char* {
    if (at < kept)
      return extreme.bytes.data() + at;
    return read_at(descriptor, again, count, extreme.offset + static_cast<off_t>(at)) ? again
                                                                                      : nullptr;
  };
  for (int row = 1; row < 1000; ++row) {
    const off_t start = static_cast<off_t>(row) * static_cast<off_t>(length + 1);
    difference order[2] = {};
    // The token streams block by block, each piece compared with the largest, and with the
    // smallest past the prefix that the two share.
    for (std::size_t at = 0; at < length;) {
      // The first token's bytes are never compared: its blocks are only passed.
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
      std::size_t count = std::min(filled - within, length - at);
      if (at < kept)
        count = std::min(count, kept - at);
      if (order[1].sign == 0) {
        const char* largest = theirs(extremes[1], at, count);
        if (largest == nullptr)
          return 1;
        const difference d = compare(buffer + within, largest, count);
        order[1] = {d.sign, at + d.at};
      }
      if (order[0].sign == 0) {
        if (order[1].sign != 0 && order[1].at < shared) {
          order[0] = order[1];
        } else {
          const std::size_t from = std::max(at, std::min(shared, at + count));
          if (from < at + count) {
            const char* smallest = theirs(extremes[0], from, at + count - from);
            if (smallest == nullptr)
              return 1;
            const difference d =
                compare(buffer + within + (from - at), smallest, at + count - from);
            order[0] = {d.sign, from + d.at};
          }
        }
      }
      at += count;
    }
    const int replaced = order[1].sign > 0 ? 1 : order[0].sign < 0 ? 0 : -1;
    if (replaced < 0)
      continue;
    shared = order[1 - replaced].at;
    rows[replaced] = row + 1;
    extremes[replaced].offset = start;
    if (!read_at(descriptor, extremes[replaced].bytes.data(), kept, start))
      return 1;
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
