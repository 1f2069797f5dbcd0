// Writes one benchmark input, the same bytes on every run.
//
//   make_input KIND PATH [SCALE]
//
// KIND is one of:
//   wide       1000 tokens of 1 MiB
//   equal      1000 tokens of exactly 1 MiB that differ only in the last byte
//   huge       "5", a line end, then one token of 1 GiB
//   at-ORDER   40 tokens of exactly the keep limit (16 MiB), alike but for their last two bytes,
//   past-ORDER and 40 tokens of the keep limit and 1 MiB; ORDER is ascending, descending or
//              random, the order of those last bytes
//   hold       one token of 128 MiB, then 48 tokens of 16 MiB (for a FIFO: the long one is
//              held while the others pass)
//   utf16      FF FE, then 200 tokens of 1 Mi digits in UTF-16 little-endian, with CR LF line
//              ends, as Windows PowerShell writes a file
//   release    "5", tokens of 300 MiB and 300 MiB + 1, "1", then a token of 300 MiB + 2 (for a
//              FIFO: the memory of the replaced largest must be given back when it holds the
//              one-byte smallest, before the last token grows)
// SCALE divides every size, for a quick run of the benchmark itself. Prints the rows of the
// smallest and of the largest token, "SMALLEST LARGEST", so that each run's report can be
// checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A small fixed generator, so that the inputs do not depend on the standard library's.
class digits {
 public:
  char next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<char>('0' + state_ % 10);
  }
  void fill(std::vector<char>& bytes) {
    for (char& byte : bytes)
      byte = next();
    if (bytes.front() == '0')
      bytes.front() = '1';
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// The rows of the smallest and of the largest of the tokens written, in the program's order:
// the shorter first, then byte by byte as unsigned values, the earliest row on ties.
class ranking {
 public:
  // The next token, of `length` bytes: `bytes` is all of it, or empty where no other token
  // has its length, so that its bytes are never compared.
  void add(std::uint64_t length, std::string_view bytes) {
    ++row_;
    if (row_ == 1 || is_less(length, bytes, smallest_.length, smallest_.bytes))
      smallest_ = {row_, length, std::string(bytes)};
    if (row_ == 1 || is_less(largest_.length, largest_.bytes, length, bytes))
      largest_ = {row_, length, std::string(bytes)};
  }
  void add(const std::vector<char>& bytes, std::size_t length) {
    add(length, std::string_view(bytes.data(), length));
  }
  void print() const { std::printf("%d %d\n", smallest_.row, largest_.row); }

 private:
  struct kept {
    int row = 0;
    std::uint64_t length = 0;
    std::string bytes;
  };
  static bool is_less(std::uint64_t a_length, std::string_view a, std::uint64_t b_length,
                      std::string_view b) {
    if (a_length != b_length)
      return a_length < b_length;
    if (a.size() != a_length || b.size() != b_length) {
      std::fputs("make_input: two tokens of one length without their bytes\n", stderr);
      std::exit(1);
    }
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
  }

  int row_ = 0;
  kept smallest_;
  kept largest_;
};

bool write_all(std::FILE* out, const std::vector<char>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

bool write_wide(std::FILE* out, std::size_t token, bool is_equal, ranking& rows) {
  digits random;
  std::vector<char> bytes(token + 1);
  random.fill(bytes);
  for (int row = 0; row < 1000; ++row) {
    if (!is_equal)
      random.fill(bytes);
    bytes[token - 1] = random.next();
    bytes[token] = '\n';
    if (!write_all(out, bytes))
      return false;
    rows.add(bytes, token);
  }
  return true;
}

// One token of `length` random digits, written 1 MiB at a time through `bytes`.
bool write_digits(std::FILE* out, digits& random, std::vector<char>& bytes, std::uint64_t length) {
  for (std::uint64_t left = length; left != 0;) {
    random.fill(bytes);
    const std::size_t count = left < bytes.size() ? static_cast<std::size_t>(left) : bytes.size();
    if (std::fwrite(bytes.data(), 1, count, out) != count)
      return false;
    left -= count;
  }
  return true;
}

bool write_huge(std::FILE* out, std::uint64_t token, ranking& rows) {
  digits random;
  std::vector<char> bytes(1 << 20);
  rows.add(1, "5");
  rows.add(token, {});
  return std::fputs("5\n", out) != EOF && write_digits(out, random, bytes, token) &&
         std::fputc('\n', out) != EOF;
}

// Tokens of one length, alike but for their last two bytes, which are two digits in the order
// asked for.
bool write_alike(std::FILE* out, std::size_t token, const std::string& order, ranking& rows) {
  constexpr int count = 40;
  std::vector<int> ends;
  ends.reserve(count);
  for (int row = 0; row < count; ++row)
    ends.push_back(order == "descending" ? 89 - row : 10 + row);
  if (order == "random") {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    for (int i = count - 1; i > 0; --i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::swap(ends[static_cast<std::size_t>(i)], ends[state % static_cast<std::uint64_t>(i + 1)]);
    }
  } else if (order != "ascending" && order != "descending") {
    std::fprintf(stderr, "make_input: no order named %s\n", order.c_str());
    return false;
  }
  digits random;
  std::vector<char> bytes(token + 1);
  random.fill(bytes);
  for (const int end : ends) {
    bytes[token - 2] = static_cast<char>('0' + end / 10);
    bytes[token - 1] = static_cast<char>('0' + end % 10);
    bytes[token] = '\n';
    if (!write_all(out, bytes))
      return false;
    rows.add(bytes, token);
  }
  return true;
}

bool write_hold(std::FILE* out, std::size_t mebibyte, ranking& rows) {
  digits random;
  std::vector<char> bytes(mebibyte);
  for (int part = 0; part < 128; ++part) {
    random.fill(bytes);
    if (!write_all(out, bytes))
      return false;
  }
  if (std::fputc('\n', out) == EOF)
    return false;
  rows.add(128 * std::uint64_t{mebibyte}, {});
  bytes.resize(16 * mebibyte + 1);
  for (int row = 0; row < 48; ++row) {
    random.fill(bytes);
    bytes.back() = '\n';
    if (!write_all(out, bytes))
      return false;
    rows.add(bytes, bytes.size() - 1);
  }
  return true;
}

// Tokens of random digits, of the given lengths in bytes, one to a line; those shorter than a
// MiB are the only ones of their lengths compared byte by byte.
bool write_lengths(std::FILE* out, const std::vector<std::uint64_t>& lengths, ranking& rows) {
  digits random;
  std::vector<char> bytes(1 << 20);
  for (const std::uint64_t length : lengths) {
    if (!write_digits(out, random, bytes, length) || std::fputc('\n', out) == EOF)
      return false;
    if (length <= bytes.size())
      rows.add(bytes, static_cast<std::size_t>(length));
    else
      rows.add(length, {});
  }
  return true;
}

bool write_utf16(std::FILE* out, std::size_t characters, ranking& rows) {
  digits random;
  std::vector<char> ascii(characters);
  std::vector<char> bytes(2 * characters + 4, '\0');
  if (std::fputs("\xFF\xFE", out) == EOF)
    return false;
  for (int row = 0; row < 200; ++row) {
    random.fill(ascii);
    for (std::size_t i = 0; i < characters; ++i)
      bytes[2 * i] = ascii[i];
    bytes[2 * characters] = '\r';
    bytes[2 * characters + 2] = '\n';
    if (!write_all(out, bytes))
      return false;
    rows.add(ascii, characters);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: make_input KIND PATH [SCALE]\n", stderr);
    return 2;
  }
  const std::string kind = argv[1];
  const unsigned long scale = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
  if (scale == 0) {
    std::fputs("make_input: SCALE must be at least 1\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const std::size_t mebibyte = (std::size_t{1} << 20) / scale;
  ranking rows;
  bool is_written = false;
  if (kind == "wide" || kind == "equal")
    is_written = write_wide(out, mebibyte, kind == "equal", rows);
  else if (kind == "huge")
    is_written = write_huge(out, (std::uint64_t{1} << 30) / scale, rows);
  else if (kind.starts_with("at-"))
    is_written = write_alike(out, 16 * mebibyte, kind.substr(3), rows);
  else if (kind.starts_with("past-"))
    is_written = write_alike(out, 17 * mebibyte, kind.substr(5), rows);
  else if (kind == "hold")
    is_written = write_hold(out, mebibyte, rows);
  else if (kind == "utf16")
    is_written = write_utf16(out, mebibyte, rows);
  else if (kind == "release")
    is_written =
        write_lengths(out, {1, 300 * mebibyte, 300 * mebibyte + 1, 1, 300 * mebibyte + 2}, rows);
  else
    std::fprintf(stderr, "make_input: no input kind named %s\n", kind.c_str());
  if (std::fclose(out) != 0)
    is_written = false;
  if (!is_written)
    return 1;
  rows.print();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
