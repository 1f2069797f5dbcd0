#!/usr/bin/env bash
# Builds the fuzz target (preset fuzz, clang, asserts on) and runs libFuzzer on it for a
# bounded time.
#
#   bash tests/fuzz/run.sh [SECONDS]     (default 120)
#
# New inputs go to build/fuzz/corpus, findings to build/fuzz/findings. Any finding fails the
# run: a crash or failed assert, a mismatch with the reference (which aborts), a sanitizer
# report, a leak, or an input that takes longer than the time-out. Copy a finding into
# tests/fuzz/corpus, once mended, so that every test run replays it.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
seconds=${1:-120}
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz || exit 1
rm -rf build/fuzz/findings
mkdir -p build/fuzz/corpus build/fuzz/findings
log=build/fuzz/last_run.log
status=0
# An input takes milliseconds; the time-out of 60 s leaves room for a two-core machine that
# builds and runs other suites beside the fuzzer, and still catches an input that hangs.
# Inputs of at most 1 KiB reach every path (the fuzzed row limit brings the end of the scan
# within a few rows) at three times the rate of 4 KiB ones.
build/fuzz/tests/fuzz_extremes -max_total_time="$seconds" -print_final_stats=1 \
  -timeout=60 -detect_leaks=1 -dict=tests/fuzz/tokens.dict -max_len=1024 \
  -artifact_prefix=build/fuzz/findings/ build/fuzz/corpus tests/fuzz/corpus >"$log" 2>&1 ||
  status=$?
grep -E '^(INFO: seed corpus|#[0-9]+ +DONE|Done|stat::number_of_executed_units|stat::peak_rss)' "$log"
problems=$(grep -E '==[0-9]+== ?ERROR|^SUMMARY|deadly signal|runtime error|Assertion .* failed|Test unit written|ALARM|out-of-memory' "$log")
findings=$(find build/fuzz/findings -type f | wc -l)
if [ "$status" -ne 0 ] || [ -n "$problems" ] || [ "$findings" -ne 0 ]; then
  printf '%s\n' "$problems"
  echo "fuzzing found a problem (libFuzzer's status $status, $findings findings):" \
    "see $log and build/fuzz/findings" >&2
  exit 1
fi
