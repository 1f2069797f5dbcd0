// Where the program's messages go, behind an interface so that tests can make any write fail.
#pragma once

#include <cstdio>
#include <string_view>

namespace extreme_rows {

class text_output {
 public:
  text_output() = default;
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;
  virtual ~text_output() = default;

  // Each returns false when the bytes did not, or may not, reach their destination.
  virtual bool write(std::string_view text) = 0;
  virtual bool flush() = 0;
};

// A C stream: on Windows its text mode turns each line feed into the console's CR LF.
class stdio_output final : public text_output {
 public:
  explicit stdio_output(std::FILE* stream) : stream_(stream) {}

  bool write(std::string_view text) override {
    return std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
  }

  // A full disk or a closed descriptor often shows only here, when the buffer is written out.
  bool flush() override { return std::fflush(stream_) == 0 && std::ferror(stream_) == 0; }

 private:
  std::FILE* stream_;
};

}  // namespace extreme_rows
