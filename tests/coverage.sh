#!/usr/bin/env bash
# Line and branch coverage of src/ (clang's source-based coverage) by the unit tests, the
# end-to-end table and the fuzz corpus, plus any further corpus folders given.
#
#   bash tests/coverage.sh [CORPUS_DIR...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
# The LLVM tools that match the clang in use, wherever its version installed them.
llvm_bin=$(dirname "$(readlink -f "$(command -v clang++)")")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" >/dev/null
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
export LLVM_PROFILE_FILE="$PWD/$build/profiles/%p.profraw"
# The unreadable-file case runs as another user, and the file-size limit and the sweep of
# address-space limits stop the profile being written: none can leave a profile. The install
# and the package are tested by the presets, which make the files that the packages hold; this
# build makes none of them.
if ! ctest --test-dir "$build" -j"$(nproc)" -LE package \
  -E 'unreadable_file|stdout_file_size_limit|out_of_memory_at_every_limit' \
  >"$build/ctest.log"; then
  grep -E 'Failed|\*\*\*' "$build/ctest.log" || tail -n 30 "$build/ctest.log"
  echo "coverage: tests failed, so the figures would mean nothing"
  exit 1
fi
for corpus in "$@"; do
  "$build/tests/fuzz_replay" "$corpus" >/dev/null
done
"$llvm_bin/llvm-profdata" merge -sparse "$build"/profiles/*.profraw -o "$build/all.profdata"
objects=("$build/tests/unit_tests" -object "$build/extreme_rows" -object "$build/tests/fuzz_replay")
"$llvm_bin/llvm-cov" report "${objects[@]}" -instr-profile="$build/all.profdata" \
  -show-branch-summary "$PWD/src" | tee "$build/report.txt"
# The branches that no test takes, each with its line, for whoever looks for one to cover.
"$llvm_bin/llvm-cov" show "${objects[@]}" -instr-profile="$build/all.profdata" \
  -show-branches=count "$PWD/src" >"$build/branches.txt"
awk '/^\/.*:$/ { file = $0 } /Branch \(/ && /: \[True: 0, |, False: 0\]/ { print file " " $0 }' \
  "$build/branches.txt" | sed 's|^'"$PWD"'/||' >"$build/missed_branches.txt"
echo "branches never taken one way: $(wc -l <"$build/missed_branches.txt") (listed in $build/missed_branches.txt)"
awk '$1 == "TOTAL" { print "coverage of src/: lines " $10 ", branches " $13 }' "$build/report.txt"
# Each of them must be on the list of those that no test can take, by the code of its line.
unexplained=0
while read -r file line; do
  code=$(sed -n "${line}p" "$file" | sed 's/^ *//; s/ *$//')
  if ! grep -v '^#' tests/coverage_allowed.txt | awk -F ' [|] ' -v file="$file" -v code="$code" \
    '$1 == file && $2 == code { found = 1 } END { exit !found }'; then
    echo "a branch that no test takes one way, and not on tests/coverage_allowed.txt: $file:$line: $code"
    unexplained=1
  fi
done < <(sed -n 's/^\([^:]*\):.*Branch (\([0-9]*\):.*/\1 \2/p' "$build/missed_branches.txt" | sort -u)
exit "$unexplained"
