#!/usr/bin/env bash
# Builds and runs the test suites, one preset after another, and ends with a line that counts
# the suites passed, failed and skipped.
#
#   bash tests/run_all.sh [--install]         the contributor's loop: this machine's own build
#                                             with its asserts, the unit tests, the end-to-end
#                                             table and the fuzz corpus, plain and under the
#                                             sanitizers
#   bash tests/run_all.sh [--install] --all   every suite: Windows under Wine, the emulated
#                                             machines, libc++, the packages, reproducibility,
#                                             coverage, static analysis, the other Debian
#                                             release, the benchmark and fuzzing
#   bash tests/run_all.sh --native            of every suite, those whose results depend on the
#                                             versions of this machine's own compilers and
#                                             analysers (as the other Debian release's root runs
#                                             them)
#
# --install first installs what the chosen suites need (tests/setup.sh). A suite whose tools
# this machine lacks is skipped, named with the tools and their packages; under CI=true a
# skipped suite fails the run.
set -u
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

install=0
scope=loop
for argument in "$@"; do
  case $argument in
    --install) install=1 ;;
    --all) scope=all ;;
    --native) scope=native ;;
    *) echo "usage: $0 [--install] [--all | --native]" >&2; exit 2 ;;
  esac
done
native_only=0
[ "$scope" = native ] && native_only=1

if [ "$install" = 1 ]; then
  # Exit 3: some suite's packages could not be had; that suite is skipped below.
  groups=(build)
  [ "$scope" = loop ] || groups=()
  bash tests/setup.sh --install "${groups[@]}"
  status=$?
  [ "$status" = 0 ] || [ "$status" = 3 ] || exit 1
elif [ "$scope" = loop ]; then
  bash tests/setup.sh --missing build | sed 's/^/missing: /'
else
  bash tests/setup.sh
fi

# The jobs of each test run, and of each build, follow the machine's cores.
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL

# shellcheck source=suite_runner.sh
. tests/suite_runner.sh

# Making the other Debian release's root is mostly downloads and unpacking, so it starts now,
# beside the suites; that release's suite, near the end, waits for it.
other_release=
prepare_pid=
[ "$scope" = all ] && other_release=$(bash tests/other_release.sh --which)
if [ -n "$other_release" ] && [ -z "$(lacking build other-release)" ]; then
  mkdir -p build
  bash tests/other_release.sh --prepare >build/other-release-prepare.log 2>&1 &
  prepare_pid=$!
fi
other_release_suite() {
  if [ -n "$prepare_pid" ]; then
    wait "$prepare_pid" || echo "making the root beside the suites failed; the suite tries again"
    cat build/other-release-prepare.log
  fi
  bash tests/other_release.sh
}

# One workflow preset: configure, build, test; the second argument names the build's folder
# where it is not the workflow's own name. The reasons of the cases that skipped themselves
# are shown, since CTest shows only that they did not run.
preset() {
  local status=0
  cmake --workflow --preset "$1" || status=1
  local log=build/${2:-$1}/Testing/Temporary/LastTest.log
  if [ -f "$log" ] && grep -q '^skipped: ' "$log"; then
    echo "why cases were skipped:"
    grep -h '^skipped: ' "$log" | sort | uniq -c | sed 's/^/  /'
  fi
  return $status
}

# The fuzzer needs one core for a fixed time, so it runs beside the suites that follow it;
# its output is shown, and its result counted, once it ends.
background_name=
background_log=
background_pid=
start_in_background() {
  local name=$1 missing
  shift
  missing=$(lacking fuzz build)
  if [ -n "$missing" ]; then
    note "$name: skipped, missing $missing"
    skipped=$((skipped + 1))
    skips+=("$name (missing $missing)")
    return
  fi
  background_name=$name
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

# The Windows build runs under Wine in a prefix of its own, made before the tests so that
# Wine's first-run messages do not reach them.
windows_tests() {
  local wine=/usr/lib/wine/wine64 status runtime
  WINEPREFIX=$(mktemp -d)
  # Wine 10's server wants a runtime folder of the user's own, which a CI job or a login
  # without a desktop session does not have.
  runtime=$(mktemp -d)
  export WINEPREFIX WINEDEBUG=-all XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
  "$wine" wineboot --init >/dev/null 2>&1
  preset windows
  status=$?
  wineserver -k >/dev/null 2>&1 || "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX" "$runtime"
  return $status
}

# The contributor's loop.
suite "linux, asserts on (warnings as errors)" build native -- preset ci
suite "address and undefined-behaviour sanitizers" build native -- preset sanitize
if [ "$scope" = loop ]; then
  finish_suites
fi

suite "the installed program and the .deb of the linux build" build package native -- \
  preset ci-package ci
suite "unsigned char" build package -- preset unsigned-char

start_in_background "differential fuzzing (${FUZZ_SECONDS:-120} s)" \
  bash tests/fuzz/run.sh "${FUZZ_SECONDS:-120}"

suite "windows (MinGW-w64, under Wine)" build windows -- windows_tests

# Other Linux machines, cross-compiled with Debian's compilers and run under qemu-user.
suite "linux-i386 (under qemu-i386)" build i386 -- preset linux-i386
suite "linux-arm64 (under qemu-aarch64)" build arm64 -- preset linux-arm64
suite "linux-s390x (under qemu-s390x)" build s390x -- preset linux-s390x
suite "linux-armhf (under qemu-arm)" build armhf -- preset linux-armhf

# The C++ library of macOS and the BSDs, and a linker that knows no GNU option.
suite "clang with libc++ and lld (warnings as errors)" build libcxx package native -- \
  preset clang-libcxx
suite "plain build with a linker that knows no -z" build plain -- bash tests/plain_build.sh

# The packages for other machines, made from their presets and run.
other_packages() {
  local status=0 architecture
  for architecture in arm64 armhf i386; do
    bash tests/packages.sh deb "$architecture" || status=1
  done
  bash tests/packages.sh static || status=1
  return $status
}
suite "packages: .deb for arm64, armhf and i386, static .tar.gz" build package arm64 armhf i386 \
  static -- other_packages

suite "reproducible packages: two builds, the same bytes" build package windows static release -- \
  bash tests/reproducible.sh

suite "coverage of src/ (lines and branches)" build coverage -- bash tests/coverage.sh

suite "static analysis (clang-format, clang-tidy, cppcheck)" build analysis native -- \
  bash tests/static_analysis.sh

# The other Debian release that the project is tried on, in a root of its own: its compilers
# and analysers on the native suites, and the README's first command.
if [ -n "$other_release" ]; then
  suite "Debian $other_release in a root of its own (native suites)" build other-release -- \
    other_release_suite
fi

# Only that the benchmark still runs: timings are never a test.
suite "benchmark, tiny inputs" build bench -- bash bench/run.sh --quick

finish_background

finish_suites
