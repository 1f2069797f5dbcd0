// The input as the text that it holds: a byte-order mark at its start names the encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_buffer.hpp"
#include "byte_input.hpp"
#include "failure.hpp"
#include "scan_settings.hpp"
#include "transcode.hpp"

namespace extreme_rows {

// Reads the mark of `raw` (EF BB BF, FF FE, FE FF, FF FE 00 00 or 00 00 FE FF) and hands out
// what follows it: buffering only, the conversion is transcode's. Text in UTF-8, and a file
// without a mark, is handed out byte for byte, and is as seekable as `raw`, its offsets
// counted from after the mark. UTF-16 and UTF-32 are converted to UTF-8, which cannot seek:
// tokens are then held as from a pipe. A mark anywhere but at offset 0 is ordinary text.
class decoded_input final : public byte_input {
 public:
  explicit decoded_input(byte_input& raw, std::size_t read_size = default_block_size);

  // Reads the first bytes of `raw`, as many as it takes to tell whether they are a mark, and
  // makes the buffer that converted text needs. Called once, before any read.
  [[nodiscard]] failure start();

  text_encoding encoding() const { return encoding_; }
  // How many bytes the mark takes at the start of the raw input.
  std::size_t mark_size() const { return mark_size_; }

  read_result read(std::span<char> into) override;
  bool is_seekable() const override;
  read_result read_at(std::uint64_t offset, std::span<char> into) override;
  bool is_unchanged() override { return raw_.is_unchanged(); }
  std::uint64_t file_offset(std::uint64_t offset) const override {
    return raw_.file_offset(offset + mark_size_);
  }

 private:
  failure detect_encoding();
  read_result pass_through(std::span<char> into);
  read_result convert(std::span<char> into);
  failure refill();

  byte_input& raw_;
  // Raw bytes are read in blocks of this size, as large as the scan's, so that converting costs
  // no more reads than the bytes themselves would.
  std::size_t read_size_;
  text_encoding encoding_ = text_encoding::bytes;
  std::size_t mark_size_ = 0;
  failure failed_ = failure::none;
  bool is_at_end_ = false;

  // Raw bytes read but not handed out or converted yet: [begin_, end_) of buffer_, which holds
  // the first bytes (a mark, or not), or a block of raw reads of text that is converted.
  char start_[4] = {};
  byte_buffer block_;
  char* buffer_ = start_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Converted bytes that did not fit into the last read's buffer: the character that did not
  // fit there, and as many characters after it as fitted in four bytes.
  char pending_[4] = {};
  std::size_t pending_begin_ = 0;
  std::size_t pending_end_ = 0;
};

}  // namespace extreme_rows
