#!/usr/bin/env bash
# The test runner's own checks: tests/suite_runner.sh counts stub suites that pass, fail and
# are skipped for a missing tool, and its closing line and status say so, under CI=true too;
# tests/setup.sh --missing SUITE names the missing tools of that suite and of no other; the
# end-to-end runner fails a case on a wrong status, a wrong output or a word on standard error,
# and a script's case that ends without a verdict, and a skip is a skip; tests/stress.sh counts the runs that fail.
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

# The end-to-end runner on stub programs, with a table of its own: the program that writes the
# right report passes, and one that exits with another status, writes another report or
# writes to standard error fails; a case that skips itself says 77, and one that needs what the
# machine lacks fails under CI=true.
cat >"$work/cases.txt" <<'TABLE'
passes
  expect 0 report 1 2

skips
  file skip "a reason"
  expect 0 report 1 2

needs
  file need "a reason"
  expect 0 report 1 2

without_a_verdict
  script stub.sh
TABLE
mkdir "$work/scripts"
printf 'without_a_verdict() {\n  run\n}\n' >"$work/scripts/stub.sh"
report='Najmniejsza znajduje sie we wierszu: 1\nNajwieksza znajduje sie we wierszu: 2\n'
stub() {
  printf '#!/bin/sh\n%s\n' "$2" >"$work/$1"
  chmod +x "$work/$1"
}
stub right "printf '$report'"
stub wrong_status "printf '$report'; exit 1"
stub wrong_report "printf 'Najmniejsza znajduje sie we wierszu: 2\\nNajwieksza znajduje sie we wierszu: 1\\n'"
stub noisy "printf '$report'; echo a word >&2"
while read -r ci program case want_status; do
  status=$(CI=$ci E2E_TABLE=$work/cases.txt E2E_SCRIPTS=$work/scripts bash tests/end_to_end.sh "$work/$program" "$case" >/dev/null 2>&1; echo $?)
  [ "$status" = "$want_status" ] ||
    fail "end-to-end runner, CI=$ci, $program on $case: status $status, expected $want_status"
done <<'CASES'
false right passes 0
false wrong_status passes 1
false wrong_report passes 1
false noisy passes 1
false right skips 77
false right needs 77
true right needs 1
false right without_a_verdict 1
CASES

# tests/stress.sh over stub ctest and cmake commands that fail every run, or none: its count
# and its status follow the runs.
mkdir "$work/stress_bin"
printf '#!/bin/sh\nexit 0\n' >"$work/stress_bin/cmake"
for verdict in pass fail; do
  cat >"$work/stress_bin/ctest" <<STUB
#!/bin/sh
case "\$*" in *'unit|e2e'*) ;; *) exit 0 ;; esac
[ $verdict = pass ] && exit 0
printf '\t  7 - end_to_end.a_stub_case (Failed)\n'
exit 8
STUB
  chmod +x "$work/stress_bin/ctest" "$work/stress_bin/cmake"
  output=$(PATH=$work/stress_bin:$PATH bash tests/stress.sh 2 2 2>&1)
  status=$?
  want_line='stress: 4 runs, 0 failed' want_status=0
  if [ "$verdict" = fail ]; then
    want_line='stress: 4 runs, 4 failed' want_status=1
    grep -q 'round 2, run 2 failed: end_to_end.a_stub_case' <<<"$output" ||
      fail "stress.sh does not name the failed case of each run: $(tail -n 3 <<<"$output" | tr '\n' ';')"
  fi
  [ "$(tail -n 1 <<<"$output")" = "$want_line" ] && [ "$status" = "$want_status" ] ||
    fail "stress.sh with runs that $verdict: '$(tail -n 1 <<<"$output")', status $status; expected '$want_line', $want_status"
done

[ "$failed" = 0 ] && echo "runner test: the counts, the statuses, setup.sh --missing, the end-to-end verdicts and the stress count are right"
exit "$failed"
