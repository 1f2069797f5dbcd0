#!/usr/bin/env bash
# Builds the fuzz target (preset fuzz, clang) and runs libFuzzer on it for a bounded time.
#
#   bash tests/fuzz/run.sh [SECONDS]     (default 120)
#
# New inputs go to build/fuzz/corpus, findings to build/fuzz/findings; a finding fails the run.
# Copy a finding into tests/fuzz/corpus, once mended, so that every test run replays it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
seconds=${1:-120}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/findings
build/fuzz/tests/fuzz_extremes -max_total_time="$seconds" -print_final_stats=1 \
  -dict=tests/fuzz/tokens.dict -max_len=4096 -artifact_prefix=build/fuzz/findings/ \
  build/fuzz/corpus tests/fuzz/corpus 2>&1 | tee build/fuzz/last_run.log |
  grep -E '^(INFO: seed corpus|#[0-9]+ +DONE|Done|stat::number_of_executed_units|stat::peak_rss|==[0-9]+==ERROR|SUMMARY)' || true
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a problem: see build/fuzz/last_run.log and build/fuzz/findings" >&2
  exit 1
fi
