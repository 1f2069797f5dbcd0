# The counting of tests/run_all.sh, sourced by it: each suite runs unless the tools of its
# groups of tests/setup.sh are missing, and the closing line counts the suites passed, failed
# and skipped. EXTREME_ROWS_SETUP names another setup script (tests/runner_test.sh gives a stub).

passed=0
failed=0
skipped=0
failures=()
skips=()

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

# The tools of the given groups of tests/setup.sh that are missing, as "tool (package)", with
# apt's reason where tests/setup.sh --install could not install the package.
lacking() {
  local group
  for group in "$@"; do
    bash "${EXTREME_ROWS_SETUP:-tests/setup.sh}" --missing "$group"
  done | awk -v unavailable=build/setup-unavailable.txt '
    BEGIN { while ((getline line < unavailable) > 0) { split(line, word, " "); reason[word[1]] = substr(line, length(word[1]) + 2) } }
    { printf "%s%s (package %s%s)", sep, $2, $3, ($3 in reason) ? ": " reason[$3] : ""; sep = ", " }
    END { if (NR) print "" }'
}

# Runs one suite, unless tools of its groups are missing: its name, the groups, --, the command.
suite() {
  local name=$1 groups=() started=$SECONDS status=0 missing
  shift
  while [ "$1" != -- ]; do
    groups+=("$1")
    shift
  done
  shift
  # "native" is no group of tests/setup.sh, only the mark of a suite that --native runs.
  if [ "${native_only:-0}" = 1 ] && [[ " ${groups[*]} " != *" native "* ]]; then
    return
  fi
  missing=$(lacking "${groups[@]}")
  if [ -n "$missing" ]; then
    note "$name: skipped, missing $missing"
    skipped=$((skipped + 1))
    skips+=("$name (missing $missing)")
    return
  fi
  note "$name"
  "$@" || status=$?
  count "$name" "$status" $((SECONDS - started))
}

# The closing lines, and the status of the whole run: 1 when a suite failed, or when one was
# skipped under CI=true, else 0.
finish_suites() {
  echo
  for failure in "${failures[@]+"${failures[@]}"}"; do
    echo "failed: $failure"
  done
  for skip in "${skips[@]+"${skips[@]}"}"; do
    echo "skipped: $skip"
  done
  echo "suites: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ] || exit 1
  if [ "$skipped" -ne 0 ] && [ "${CI:-}" = true ]; then
    echo "under CI every suite must run: bash tests/run_all.sh --install installs what they need"
    exit 1
  fi
  exit 0
}
