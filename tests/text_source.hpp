// Scan sources for tests: one over a text in memory, for the tracker alone, and one that runs a
// hook before a chosen block, to change an input while it is scanned.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "scan_source.hpp"

namespace extreme_rows::testing {

// The extremes' bytes are the text's at their offsets, handed out at most run_limit at a time,
// so that comparisons go run by run. Blocks are not its business: it hands out none.
class text_source final : public scan_source {
 public:
  explicit text_source(std::string text, std::size_t run_limit = SIZE_MAX)
      : text_(std::move(text)), run_limit_(run_limit) {}

  failure next_block(std::uint64_t /*open_token*/, std::span<const char>& block) override {
    block = {};
    return failure::none;
  }
  failure extreme_run(extreme_role role, std::uint64_t at, std::size_t count,
                      std::span<const char>& run) override {
    const extreme& kept = extremes_[index_of(role)];
    const auto first = static_cast<std::size_t>(kept.offset + at);
    run = std::span<const char>(text_).subspan(
        first, std::min({count, run_limit_, static_cast<std::size_t>(kept.length - at)}));
    return failure::none;
  }
  failure keep(extreme_role role, std::uint64_t offset, std::uint64_t length,
               std::uint64_t /*shared*/) override {
    extremes_[index_of(role)] = {offset, length};
    return failure::none;
  }
  void copy(extreme_role role, extreme_role from) override {
    extremes_[index_of(role)] = extremes_[index_of(from)];
  }
  failure finish() override { return failure::none; }

 private:
  struct extreme {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  static int index_of(extreme_role role) { return role == extreme_role::smallest ? 0 : 1; }

  std::string text_;
  std::size_t run_limit_;
  extreme extremes_[2];
};

// Hands on to `inner`, and runs `hook` once, just before block number `block` (from 1) is
// asked for, or before every block where `block` is 0.
class hooked_source final : public scan_source {
 public:
  hooked_source(scan_source& inner, int block, std::function<void()> hook)
      : inner_(inner), block_(block), hook_(std::move(hook)) {}

  failure next_block(std::uint64_t open_token, std::span<const char>& block) override {
    ++blocks_;
    if (block_ == 0 || blocks_ == block_)
      hook_();
    return inner_.next_block(open_token, block);
  }
  failure extreme_run(extreme_role role, std::uint64_t at, std::size_t count,
                      std::span<const char>& run) override {
    return inner_.extreme_run(role, at, count, run);
  }
  failure keep(extreme_role role, std::uint64_t offset, std::uint64_t length,
               std::uint64_t shared) override {
    return inner_.keep(role, offset, length, shared);
  }
  void copy(extreme_role role, extreme_role from) override { inner_.copy(role, from); }
  failure finish() override { return inner_.finish(); }

  int blocks() const { return blocks_; }

 private:
  scan_source& inner_;
  int block_;
  std::function<void()> hook_;
  int blocks_ = 0;
};

}  // namespace extreme_rows::testing
