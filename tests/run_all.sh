#!/usr/bin/env bash
# Builds and runs every test suite of the project, one preset after another, and ends with a
# line that counts the suites passed and failed. A suite whose tools this machine lacks is
# skipped with the reason; under CI=true a skipped suite counts as failed.
set -u
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

passed=0
failed=0
failures=()

note() { printf '\n=== %s\n' "$*"; }

# Counts one suite's result: its name, its exit status and how long it ran.
count() {
  local name=$1 status=$2 seconds=$3
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
  echo "--- $name: $seconds s"
}

# Runs one suite: its name, then the command.
suite() {
  local name=$1 started=$SECONDS status=0
  shift
  note "$name"
  "$@" || status=$?
  count "$name" "$status" $((SECONDS - started))
}

# The fuzzer needs one core for a fixed time, so it runs beside the suites that follow it;
# its output is shown, and its result counted, once it ends.
background_name=
background_log=
background_pid=
start_in_background() {
  background_name=$1
  shift
  background_log=$(mktemp)
  note "$background_name: started beside the next suites"
  # The suite times itself, so that its own time is counted and not the wait for it.
  (
    started=$SECONDS
    status=0
    "$@" || status=$?
    echo $((SECONDS - started)) >"$background_log.seconds"
    exit $status
  ) >"$background_log" 2>&1 &
  background_pid=$!
}

finish_background() {
  [ -n "$background_pid" ] || return 0
  local status=0
  note "$background_name"
  wait "$background_pid" || status=$?
  cat "$background_log"
  count "$background_name" "$status" "$(cat "$background_log.seconds" 2>/dev/null || echo '?')"
  rm -f "$background_log" "$background_log.seconds"
}

# A suite that cannot run here: skipped, or failed under CI.
unavailable() {
  local name=$1 why=$2
  note "$name: skipped, $why"
  if [ "${CI:-}" = true ]; then
    failed=$((failed + 1))
    failures+=("$name ($why)")
  fi
}

preset() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" && ctest --preset "$1"
}

has() { command -v "$1" >/dev/null 2>&1; }

can_fuzz() {
  has clang++ || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}

suite "linux release (warnings as errors)" preset ci
suite "address and undefined-behaviour sanitizers" preset sanitize
suite "unsigned char" preset unsigned-char

if can_fuzz; then
  start_in_background "differential fuzzing (${FUZZ_SECONDS:-120} s)" \
    bash tests/fuzz/run.sh "${FUZZ_SECONDS:-120}"
else
  unavailable "differential fuzzing" "clang++ with libFuzzer (clang, and libclang-rt-N-dev for its version N) is missing"
fi

wine_program() {
  local candidate
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
    [ -n "$candidate" ] && [ -x "$candidate" ] && { echo "$candidate"; return 0; }
  done
  return 1
}

# The Windows build runs under Wine in a prefix of its own, made before the tests so that
# Wine's first-run messages do not reach them.
windows_tests() {
  local wine status
  wine=$(wine_program) || return 1
  WINEPREFIX=$(mktemp -d)
  export WINEPREFIX WINEDEBUG=-all
  "$wine" wineboot --init >/dev/null 2>&1
  preset windows
  status=$?
  wineserver -k >/dev/null 2>&1 || "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
  return $status
}

if has x86_64-w64-mingw32-g++-posix && wine_program >/dev/null && [ -f /usr/src/googletest/CMakeLists.txt ]; then
  suite "windows (MinGW-w64, under Wine)" windows_tests
else
  unavailable "windows" "MinGW-w64 (g++-mingw-w64-x86-64-posix), Wine (wine, wine64) or Debian's GoogleTest sources (googletest) is missing"
fi

# Other Linux machines, cross-compiled with Debian's compilers and run under qemu-user.
cross_linux() {
  local preset=$1 compiler=$2 emulator=$3
  if has "$compiler" && has "$emulator" && [ -f /usr/src/googletest/CMakeLists.txt ]; then
    suite "$preset (under $emulator)" preset "$preset"
  else
    unavailable "$preset" "$compiler, $emulator (qemu-user) or Debian's GoogleTest sources (googletest) is missing"
  fi
}
cross_linux linux-i386 i686-linux-gnu-g++ qemu-i386
cross_linux linux-arm64 aarch64-linux-gnu-g++ qemu-aarch64
cross_linux linux-s390x s390x-linux-gnu-g++ qemu-s390x

if has clang-format && has clang-tidy && has cppcheck; then
  suite "static analysis (clang-format, clang-tidy, cppcheck)" bash tests/static_analysis.sh
else
  unavailable "static analysis" "clang-format, clang-tidy or cppcheck is missing"
fi

# Only that the benchmark still runs: timings are never a test.
if has valgrind; then
  suite "benchmark, tiny inputs" bash bench/run.sh --quick
else
  unavailable "benchmark" "valgrind is missing"
fi

finish_background

echo
for failure in "${failures[@]+"${failures[@]}"}"; do
  echo "failed: $failure"
done
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
