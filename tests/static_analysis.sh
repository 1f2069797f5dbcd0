#!/usr/bin/env bash
# Static analysis of the project's own code: the layout that .clang-format sets, clang-tidy
# with .clang-tidy (any finding fails), and cppcheck (a finding that it gets wrong is answered
# where it stands, by a cppcheck-suppress comment that says why). Needs the compile database
# of the ci preset, which tests/run_all.sh builds first.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

failed=0
mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find src tests bench -name '*.[ch]pp')

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || failed=1

[ -f build/ci/compile_commands.json ] || cmake --preset ci >/dev/null
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
echo "clang-tidy: ${#units[@]} files"
# A finding, and also a crash or a file that does not compile (clang-tidy's own status, which
# xargs passes on), fails the suite; its standard error is shown then.
tidy_log=$(mktemp)
tidy_status=0
printf '%s\n' "${units[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build/ci --quiet >"$tidy_log.out" 2>"$tidy_log" ||
  tidy_status=$?
findings=$(grep -E 'warning:|error:' "$tidy_log.out")
if [ -n "$findings" ] || [ "$tidy_status" -ne 0 ]; then
  printf '%s\n' "$findings" | sort -u
  echo "clang-tidy exited with status $tidy_status; its standard error:"
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$tidy_log"
  failed=1
fi
rm -f "$tidy_log" "$tidy_log.out"

echo "cppcheck"
# cppcheck 2.11 and newer say when they limit their analysis of branches, which is no finding,
# but would fail the suite through --error-exitcode.
cppcheck --enable=warning,performance,portability --std=c++20 --quiet --library=googletest \
  --inline-suppr --suppress=normalCheckLevelMaxBranches --error-exitcode=1 -I src -I tests \
  src tests bench || failed=1

exit "$failed"
