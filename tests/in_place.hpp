// Scans of a file seen in place for the tests, with a hook run before a chosen block, to change
// or cut the file while it is scanned. POSIX only.
#pragma once

#ifndef _WIN32

#include <gtest/gtest.h>

#include <functional>

#include "byte_input.hpp"
#include "file_mapping.hpp"
#include "mapped_source.hpp"
#include "memory_input.hpp"
#include "scan.hpp"
#include "text_source.hpp"

namespace extreme_rows::testing {

// Scans the text of `mapping`, the file `file`'s, with `hook` run before block number `block`
// (every block where it is 0, none where it is below); `blocks`, where given, is how many were
// asked for.
inline scan_outcome scan_in_place(const file_mapping& mapping, byte_input& file,
                                  const scan_settings& settings, int block,
                                  const std::function<void()>& hook, int* blocks = nullptr) {
  mapped_source source(mapping, file, settings);
  hooked_source hooked(source, block, hook);
  const scan_outcome got = scan_source_of(hooked, settings);
  if (blocks != nullptr)
    *blocks = hooked.blocks();
  return got;
}

// The same for an input in memory, seen in place as a temporary file.
inline scan_outcome scan_in_place(
    memory_input& input, const scan_settings& settings, int block = -1,
    const std::function<void()>& hook = [] {}, int* blocks = nullptr) {
  const file_mapping* mapping = input.map(0, false, mapping_choice::always);
  if (mapping == nullptr) {
    ADD_FAILURE() << "no mapping";
    return {};
  }
  return scan_in_place(*mapping, input, settings, block, hook, blocks);
}

}  // namespace extreme_rows::testing

#endif
