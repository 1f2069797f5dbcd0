#!/usr/bin/env bash
# The stress run: the ci preset's unit tests and end-to-end table, several runs at once, round
# after round, beside a busy loop on every core, to bring out a case that fails only now and
# then (a race with a background job, a shared file, a time-out). Not part of the loop: run it
# when a case is suspect.
#
#   bash tests/stress.sh [ROUNDS [AT_ONCE]]      default: 10 rounds of 3 runs at once
#
# Prints each failed case with its round and run, and exits 1 if any failed.
set -u
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

rounds=${1:-10}
at_once=${2:-3}
cmake --preset ci >/dev/null && cmake --build --preset ci >/dev/null ||
  { echo "the ci build failed"; exit 1; }

logs=$(mktemp -d)
busy=()
# The busy loops are killed by SIGKILL, which runs no trap: a background subshell of this
# script has its EXIT trap too.
stop() {
  [ "$BASHPID" = "$$" ] || return
  [ "${#busy[@]}" = 0 ] || kill -KILL "${busy[@]}" 2>/dev/null
  rm -rf "$logs"
}
trap stop EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
  # Killed at the end without a word from the shell.
  disown $!
done

# The unit tests list themselves when first run; once, before the runs at once share the build.
ctest --preset ci -L unit -R 'separator' >/dev/null 2>&1

# The cores are shared between the runs, so that each case meets the load that its time-out
# allows for (a hang, not a machine three times over busy), beside the busy loops.
jobs=$(($(nproc) / at_once))
[ "$jobs" -ge 1 ] || jobs=1
failures=0
for round in $(seq "$rounds"); do
  runs=()
  for run in $(seq "$at_once"); do
    ctest --preset ci -L 'unit|e2e' -j "$jobs" >"$logs/$round.$run" 2>&1 &
    runs+=($!)
  done
  for run in $(seq "$at_once"); do
    wait "${runs[$((run - 1))]}" && continue
    failed=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$logs/$round.$run")
    echo "round $round, run $run failed: ${failed:-(no case named; the log follows)}"
    [ -n "$failed" ] || tail -n 30 "$logs/$round.$run"
    failures=$((failures + 1))
  done
  echo "round $round of $rounds done: $failures failed runs so far"
done
echo "stress: $((rounds * at_once)) runs, $failures failed"
[ "$failures" = 0 ]
