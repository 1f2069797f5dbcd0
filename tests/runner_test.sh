#!/usr/bin/env bash
# The test runner's own checks: tests/suite_runner.sh counts stub suites that pass, fail and
# are skipped for a missing tool, and its closing line and status say so, under CI=true too;
# tests/setup.sh --missing SUITE names the missing tools of that suite and of no other.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
project=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "runner test: $*"
  failed=1
}

# A setup whose group "absent" lacks a tool, and whose other groups lack nothing.
cat >"$work/setup.sh" <<'STUB'
[ "$1" = --missing ] && [ "$2" = absent ] && echo "absent some-tool some-package for a stub"
exit 0
STUB

# Runs stub suites: each argument is pass, fail or skip. Prints the closing line; the status
# is the runner's.
run_stubs() {
  (
    cd "$work" && mkdir -p build
    export EXTREME_ROWS_SETUP=$work/setup.sh
    # shellcheck source=suite_runner.sh
    . "$project/tests/suite_runner.sh"
    for kind in "$@"; do
      case $kind in
        pass) suite "a suite that passes" present -- true ;;
        fail) suite "a suite that fails" present -- false ;;
        skip) suite "a suite that cannot run" present absent -- true ;;
      esac
    done
    finish_suites
  ) | grep '^suites: '
}

while read -r ci kinds want_line want_status; do
  line=$(CI=$ci run_stubs ${kinds//,/ })
  status=$(CI=$ci run_stubs ${kinds//,/ } >/dev/null; echo $?)
  want_line=${want_line//_/ }
  [ "$line" = "$want_line" ] || fail "CI=$ci, suites $kinds: '$line', expected '$want_line'"
  [ "$status" = "$want_status" ] || fail "CI=$ci, suites $kinds: status $status, expected $want_status"
done <<'CASES'
false pass,pass suites:_2_passed,_0_failed,_0_skipped 0
false pass,fail,skip suites:_1_passed,_1_failed,_1_skipped 1
false pass,skip suites:_1_passed,_0_failed,_1_skipped 0
true pass,skip suites:_1_passed,_0_failed,_1_skipped 1
true pass suites:_1_passed,_0_failed,_0_skipped 0
CASES

# tests/setup.sh --missing, on a PATH where only the tools that it needs itself are found: every
# suite then lacks something, and each must name its own lines only.
mkdir "$work/bin"
for tool in cat dirname cut readlink awk grep sort uniq id; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
for group in build fuzz windows; do
  lines=$(PATH=$work/bin "$BASH" tests/setup.sh --missing "$group")
  [ -n "$lines" ] || fail "setup.sh --missing $group names nothing on a PATH without its tools"
  others=$(awk -v group="$group" '$1 != group' <<<"$lines")
  [ -z "$others" ] ||
    fail "setup.sh --missing $group names other suites' tools: $(head -n 3 <<<"$others" | tr '\n' ';')"
done

[ "$failed" = 0 ] && echo "runner test: the counts, the statuses and setup.sh --missing are right"
exit "$failed"
