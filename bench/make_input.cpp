// Writes one benchmark input, the same bytes on every run.
//
//   make_input KIND PATH [SCALE]
//
// KIND is wide (1000 tokens of 1 MiB), equal (1000 tokens of exactly 1 MiB that differ only in
// the last byte) or huge ("5", a line end, then one token of 1 GiB). SCALE divides every size,
// for a quick run of the benchmark itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

bool write_all(std::FILE* out, const std::vector<char>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

bool write_wide(std::FILE* out, std::size_t token, bool is_equal) {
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
  }
  return true;
}

bool write_huge(std::FILE* out, std::uint64_t token) {
  digits random;
  std::vector<char> bytes(1 << 20);
  if (std::fputs("5\n", out) == EOF)
    return false;
  for (std::uint64_t left = token; left != 0;) {
    random.fill(bytes);
    const std::size_t count = left < bytes.size() ? static_cast<std::size_t>(left) : bytes.size();
    if (std::fwrite(bytes.data(), 1, count, out) != count)
      return false;
    left -= count;
  }
  return std::fputc('\n', out) != EOF;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: make_input wide|equal|huge PATH [SCALE]\n", stderr);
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
  bool is_written = false;
  if (kind == "wide" || kind == "equal")
    is_written = write_wide(out, mebibyte, kind == "equal");
  else if (kind == "huge")
    is_written = write_huge(out, (std::uint64_t{1} << 30) / scale);
  else
    std::fprintf(stderr, "make_input: no input kind named %s\n", kind.c_str());
  if (std::fclose(out) != 0)
    is_written = false;
  return is_written ? 0 : 1;
}
