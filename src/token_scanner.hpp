// Splits a stream of bytes, handed over one block at a time, into tokens.
#pragma once

#include <cassert>

#include "separator_scan.hpp"

namespace extreme_rows {

// The scanner does no input of its own: it is given blocks of any size, in order, and
// remembers across them whether the last block ended inside a token.
//
// A sink has three members:
//   void on_token_start(const char* first);  // the first byte of a token
//   const char* skip_known(const char* at, const char* last);
//       // inside a token, at its first byte or at a block's: the sink may know that no
//       // separator comes before some byte in [at, last], which it returns, and the search
//       // for the token's end starts there
//   bool on_token_end(const char* last);     // the separator after it; false stops the scan
// A token still open when the input ends is closed by the caller, who knows where it ends.
class token_scanner {
 public:
  token_scanner() : search_(best_separator_search()) {}

  // Scans [first, last), or up to the separator at which the sink asks to stop, after which it
  // calls the sink no more in this block.
  template <class Sink>
  void scan(const char* first, const char* last, Sink& sink);

  bool is_inside_token() const { return is_inside_token_; }

 private:
  template <class Sink>
  static const char* skip_known(Sink& sink, const char* at, const char* last) {
    const char* known = sink.skip_known(at, last);
    assert(known >= at && known <= last);
    return known;
  }

  const separator_search& search_;
  bool is_inside_token_ = false;
};

template <class Sink>
void token_scanner::scan(const char* first, const char* last, Sink& sink) {
  // Locals, so that the calls through the search's pointers do not force them back to memory.
  const auto find_separator = search_.find_separator;
  const auto find_token_byte = search_.find_token_byte;
  assert(first <= last);
  bool is_inside = is_inside_token_;
  const char* at = first;
  if (is_inside)
    at = skip_known(sink, at, last);
  while (at != last) {
    if (!is_inside) {
      // Tokens are mostly split by a single line end, already stepped over below, so the
      // search is called only for a longer run of separators.
      if (is_separator(static_cast<unsigned char>(*at)))
        at = find_token_byte(at + 1, last);
      if (at == last)
        break;
      is_inside = true;
      sink.on_token_start(at);
      at = skip_known(sink, at, last);
    }
    at = find_separator(at, last);
    if (at == last)
      break;
    is_inside = false;
    const bool is_wanted = sink.on_token_end(at);
    ++at;
    if (!is_wanted)
      break;
  }
  is_inside_token_ = is_inside;
}

}  // namespace extreme_rows
