#!/usr/bin/env bash
# The benchmark: builds the release program and the baseline, makes the inputs (once, in a
# temporary directory) and prints a Markdown table of median wall times, their ratios to
# `cat`, peak resident memory, and start-up instruction counts.
#
#   bash bench/run.sh [--quick] [--slow-baseline] [--only INPUT,...:STATE,...]
#
# --quick          inputs 1/1024 of their size and 3 runs: shows that the benchmark works
# --slow-baseline  also time the baseline on huge and fifo (about four minutes a run, so once)
# --only           the first table alone, for these inputs in these states (either list empty
#                  for all of them): a partial run, to try a change
#
# EXTREME_ROWS_BENCH_DIR chooses where the inputs are kept (default: $TMPDIR or /tmp).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scale=1 runs=7 warmups=1 slow_baseline=0 only=
usage="usage: $0 [--quick] [--slow-baseline] [--only INPUT,...:STATE,...]"
for argument in "$@"; do
  case $argument in
    --quick) scale=1024 runs=3 warmups=1 ;;
    --slow-baseline) slow_baseline=1 ;;
    --only=*:*) only=${argument#--only=} ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
# Whether `item` is in the comma-separated `list`; an empty list holds everything.
is_listed() { [ -z "$2" ] || [[ ",$2," == *",$1,"* ]]; }

build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEXTREME_ROWS_BENCHMARK=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null
program=$build/extreme_rows
# The program with its read path forced, beside it on every regular file: mapping left out.
read_build=$root/build/bench-read
cmake -S "$root" -B "$read_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEXTREME_ROWS_MAPPING=OFF \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$read_build" --target extreme_rows >/dev/null
read_program=$read_build/extreme_rows
# And a build that sees in place every file that it can, whatever its pages: the faster of the
# two is what the program's choice is read against.
map_build=$root/build/bench-map
cmake -S "$root" -B "$map_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DEXTREME_ROWS_BENCH_MAP_EVERY_FILE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$map_build" --target extreme_rows >/dev/null
map_program=$map_build/extreme_rows
# The program as the .deb links it, with the shared C++ runtime: only its start-up is counted.
package_build=$root/build/bench-package
cmake -S "$root" -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DEXTREME_ROWS_STATIC_RUNTIME=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$package_build" --target extreme_rows >/dev/null
package_program=$package_build/extreme_rows
# The fully static program of the .tar.gz: only its start-up is counted too.
static_build=$root/build/bench-static
cmake -S "$root" -B "$static_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DEXTREME_ROWS_FULLY_STATIC=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$static_build" --target extreme_rows >/dev/null
static_program=$static_build/extreme_rows
baseline=$build/bench/baseline
empty=$build/bench/empty_main
measure=$build/bench/measure

inputs=${EXTREME_ROWS_BENCH_DIR:-${TMPDIR:-/tmp}}/extreme_rows_bench/scale-$scale
# The regular files, then the FIFOs, each fed by `cat` from one of the files.
files=(everyday wide equal huge)
for order in ascending descending random; do
  files+=("at-$order" "past-$order")
done
files+=(hold release utf16)
declare -A fed_from=([fifo]=huge [fifo-hold]=hold [fifo-release]=release)
# What a FIFO's run must hold at once, in MiB: the extremes and the token in progress.
declare -A must_hold=([fifo]=1024 [fifo-hold]=160 [fifo-release]=600)
# Beside each input, `rows`: the rows of its smallest and largest, as make_input knows them.
mkdir -p "$inputs/everyday"
cp "$root/examples/liczby.txt" "$inputs/everyday/liczby.txt"
echo '223 42' >"$inputs/everyday/rows"
for kind in "${files[@]:1}"; do
  mkdir -p "$inputs/$kind"
  if [ ! -s "$inputs/$kind/liczby.txt" ] || [ ! -s "$inputs/$kind/rows" ]; then
    "$build/bench/make_input" "$kind" "$inputs/$kind/liczby.txt.part.$$" "$scale" >"$inputs/$kind/rows.part.$$"
    mv "$inputs/$kind/liczby.txt.part.$$" "$inputs/$kind/liczby.txt"
    mv "$inputs/$kind/rows.part.$$" "$inputs/$kind/rows"
  fi
done
for fifo in "${!fed_from[@]}"; do
  mkdir -p "$inputs/$fifo"
  [ -p "$inputs/$fifo/liczby.txt" ] || mkfifo "$inputs/$fifo/liczby.txt"
  cp "$inputs/${fed_from[$fifo]}/rows" "$inputs/$fifo/rows"
done
# The report that every run of the program on an input must write, byte for byte.
for input in "${files[@]}" "${!fed_from[@]}"; do
  read -r smallest largest <"$inputs/$input/rows"
  printf 'Najmniejsza znajduje sie we wierszu: %s\nNajwieksza znajduje sie we wierszu: %s\n' \
    "$smallest" "$largest" >"$inputs/$input/report"
done

# The commands on regular files run on one processor, the last, where taskset can pin them:
# a process that the system moves between processors, or that shares one with another's work,
# varies by 20 % and more from run to run here. A FIFO's writer and reader run apart.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
pinned() { [ "${#pin[@]}" = 0 ] || printf '%q ' "${pin[@]}"; }

# The shell command that runs a program on one input; for a FIFO, `cat` feeds it. Its
# standard output is measure's to check.
# A regular file is run where it lies, `place` when given (a copy of it elsewhere).
command_for() {
  local run=$1 input=$2 place=${3:-$inputs/$2}
  if [ -n "${fed_from[$input]:-}" ]; then
    printf 'cd %q && (cat ../%q/liczby.txt >liczby.txt &) && %q </dev/null' \
      "$inputs/$input" "${fed_from[$input]}" "$run"
  else
    printf 'cd %q && %s%q </dev/null' "$place" "$(pinned)" "$run"
  fi
}

cat_for() {
  local input=$1 place=${2:-}
  [ -n "${fed_from[$input]:-}" ] && input=${fed_from[$input]}
  printf '%scat %q >/dev/null' "$(pinned)" "${place:-$inputs/$input}/liczby.txt"
}

notes=()
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Where the figures come from: the processor, and the flags that decide how fast the kernel
# copies a read (ERMS, FSRM) and which separator search runs (AVX2).
# The first value of a field of /proc/cpuinfo. No pipe into head: under pipefail the reader
# that stops early could fail the whole script by SIGPIPE.
cpu_field() {
  awk -F '\t*: ' -v key="$1" '$1 == key { print $2; exit }' /proc/cpuinfo 2>/dev/null || true
}
flags=" $(cpu_field flags) "
has_flag() { [[ "$flags" == *" $1 "* ]] && echo "$1" || echo "no $1"; }
echo "Processor: $(cpu_field 'model name') (family $(cpu_field 'cpu family'), model $(cpu_field model)): $(has_flag erms), $(has_flag fsrm), $(has_flag avx2), $(has_flag avx512f); $(nproc) cores"
echo

# Where the inputs are, and how this kernel caches a file: a file just written is cached in
# small pages on every kernel; one read back from the disk in large pages on some (Linux 6.16
# and later for ext4), where the program sees it in place.
page_sizes=$build/bench/page_sizes
drop_pages=$build/bench/drop_pages
filesystem=$(df --output=fstype "$inputs" 2>/dev/null | tail -n 1)
echo "Kernel: $(uname -r); the inputs' file system: $filesystem."
echo

mib_bytes=$((1024 * 1024))
# Written anew and then written out to the disk, so that no writeback runs beside the timing.
rewrite() {
  local file=$1
  dd if="$file" of="$file.new.$$" bs=8k conv=fsync status=none && mv "$file.new.$$" "$file"
}
read_back() { "$drop_pages" "$1" && cat "$1" >/dev/null; }
# Read back, then its first 32 MiB dropped and written again in 8 KiB pieces (read past the
# cache, so that no read-ahead caches them first): small pages at the start, large after where
# the kernel makes them, as some kernels leave a file read back.
small_start() {
  local file=$1 start=$((32 * mib_bytes / scale))
  read_back "$file" && "$drop_pages" "$file" 0 "$start" &&
    dd if="$file" of="$file" bs=8k count=$((start / 8192)) iflag=direct conv=notrunc,fsync status=none
}
# The states of a file's pages that users meet. Made once before an input's runs: *written*,
# anew in 8 KiB pieces and never read, as a program writes a file (small pages); *read-back*,
# its pages dropped and the file read once (large pages where the kernel makes them);
# *small-start*, as above; and a copy on a tmpfs in small pages (Debian 13's /tmp) and on one
# in large pages. Made again before each run, which changes them: *cold*, its pages dropped;
# *first-half* and *second-half*, that half cached.
states=(written read-back small-start first-half second-half cold tmpfs-small tmpfs-large)
# A tmpfs of each kind where this user can mount one; its states are left out elsewhere.
tmpfs_root=$(mktemp -d "${TMPDIR:-/tmp}/extreme_rows_bench_tmpfs.XXXXXX")
unmount_all() {
  for kind in small large; do
    mountpoint -q "$tmpfs_root/$kind" && umount "$tmpfs_root/$kind"
    rmdir "$tmpfs_root/$kind" 2>/dev/null || true
  done
  rmdir "$tmpfs_root" 2>/dev/null || true
}
trap unmount_all EXIT
for kind in small large; do
  mkdir -p "$tmpfs_root/$kind"
  huge=never
  [ "$kind" = large ] && huge=always
  if ! mount -t tmpfs -o "size=3G,huge=$huge" tmpfs "$tmpfs_root/$kind" 2>/dev/null; then
    notes+=("tmpfs-$kind: left out, since this user cannot mount a tmpfs.")
  fi
done
is_state_here() {
  case $1 in
    tmpfs-*) mountpoint -q "$tmpfs_root/${1#tmpfs-}" ;;
    # Only a file of 64 MiB or more (at full scale) has a start apart from the rest.
    small-start | *-half) [ "$(stat -c %s "$2")" -ge $((64 * mib_bytes / scale)) ] ;;
    *) true ;;
  esac
}
# The directory where an input is run from in a state: a tmpfs state's copy, or the input's.
place_of() {
  local state=$1 input=$2
  case $state in
    tmpfs-*) echo "$tmpfs_root/${state#tmpfs-}/$input" ;;
    *) echo "$inputs/$input" ;;
  esac
}
# Makes a state once, before an input's runs.
make_state() {
  local state=$1 input=$2 file=$inputs/$2/liczby.txt
  case $state in
    written) rewrite "$file" ;;
    read-back) read_back "$file" ;;
    small-start) small_start "$file" ;;
    tmpfs-*)
      mkdir -p "$(place_of "$state" "$input")"
      cp "$file" "$(place_of "$state" "$input")/liczby.txt"
      ;;
  esac
}
# The command that makes a state again before each run, where the runs change it.
remake_of() {
  local state=$1 file=$2
  case $state in
    cold) printf '%q %q' "$drop_pages" "$file" ;;
    first-half | second-half) printf '%q %q %q' "$build/bench/cache_half" "$file" "${state%-half}" ;;
    *) echo true ;;
  esac
}

echo "| input | state | pages | program | read path | map every file | cat | program / faster of the two | program / cat | peak memory: program | read path | map every file |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for input in everyday wide equal huge "${files[@]:4:6}" utf16; do
  is_listed "$input" "${only%%:*}" || continue
  for state in "${states[@]}"; do
    is_listed "$state" "${only#*:}" || continue
    is_state_here "$state" "$inputs/$input/liczby.txt" || continue
    make_state "$state" "$input"
    place=$(place_of "$state" "$input")
    file=$place/liczby.txt
    remake=$(remake_of "$state" "$file")
    # The state as the runs find it.
    sh -c "$remake"
    pages=$("$page_sizes" "$file" 2>/dev/null || echo '?')
    results=$("$measure" --expect 1 "$inputs/$input/report" --expect 2 "$inputs/$input/report" \
      --expect 3 "$inputs/$input/report" --before "$remake" "$runs" "$warmups" \
      "$(command_for "$program" "$input" "$place")" \
      "$(command_for "$read_program" "$input" "$place")" \
      "$(command_for "$map_program" "$input" "$place")" \
      "$(cat_for "$input" "$place")")
    read -r program_s program_kib _ <<<"$(sed -n 1p <<<"$results")"
    read -r read_s read_kib _ <<<"$(sed -n 2p <<<"$results")"
    read -r map_s map_kib _ <<<"$(sed -n 3p <<<"$results")"
    read -r cat_s _ <<<"$(sed -n 4p <<<"$results")"
    faster_s=$(awk -v a="$read_s" -v b="$map_s" 'BEGIN { print (a < b ? a : b) }')
    printf '| %s | %s | %s | %.3f s | %.3f s | %.3f s | %.3f s | %s | %s | %s MiB | %s MiB | %s MiB |\n' \
      "$input" "$state" "$pages" "$program_s" "$read_s" "$map_s" "$cat_s" \
      "$(ratio "$program_s" "$faster_s")" "$(ratio "$program_s" "$cat_s")" \
      "$(mib "$program_kib")" "$(mib "$read_kib")" "$(mib "$map_kib")"
    [[ $state == tmpfs-* ]] && rm -r "$place"
  done
done
echo

if [ -n "$only" ]; then
  echo "Medians of $runs runs after $warmups warm-up, in alternation; scale 1/$scale; the first table only, for $only."
  exit 0
fi

# The floor of each tie shape in each state, measured beside the program: what an exact
# answer needs at the least, in place through a mapping and by reads (bench/floor.cpp); the
# program against the lower of the two. Their reports are checked too.
echo "| tie shape | state | program | in-place floor | read floor | program / floor |"
echo "|---|---|---|---|---|---|"
for input in "${files[@]:4:6}"; do
  file=$inputs/$input/liczby.txt
  quoted=$(printf %q "$file")
  for state in written read-back cold; do
    make_state "$state" "$input"
    results=$("$measure" --expect 1 "$inputs/$input/report" --expect 2 "$inputs/$input/report" \
      --expect 3 "$inputs/$input/report" --before "$(remake_of "$state" "$file")" "$runs" "$warmups" \
      "$(command_for "$program" "$input")" \
      "$(pinned)$build/bench/floor map $quoted" \
      "$(pinned)$build/bench/floor read $quoted")
    read -r program_s _ <<<"$(sed -n 1p <<<"$results")"
    read -r in_place_s _ <<<"$(sed -n 2p <<<"$results")"
    read -r by_reads_s _ <<<"$(sed -n 3p <<<"$results")"
    floor_s=$(awk -v a="$in_place_s" -v b="$by_reads_s" 'BEGIN { print (a < b ? a : b) }')
    printf '| %s | %s | %.3f s | %.3f s | %.3f s | %s |\n' "$input" "$state" "$program_s" \
      "$in_place_s" "$by_reads_s" "$(ratio "$program_s" "$floor_s")"
  done
done
echo

# The baseline, and the inputs read from a FIFO, each fed from a file read back.
echo "| input | program | baseline | cat | program / cat | baseline / cat | peak memory: program | baseline | cat |"
echo "|---|---|---|---|---|---|---|---|---|"
for input in everyday wide equal huge fifo fifo-hold fifo-release; do
  source_file=$inputs/$input/liczby.txt
  [ -n "${fed_from[$input]:-}" ] && source_file=$inputs/${fed_from[$input]}/liczby.txt
  read_back "$source_file"
  commands=("$(command_for "$program" "$input")" "$(cat_for "$input")")
  with_baseline=1
  case $input in
    everyday | wide | equal) ;;
    # The baseline needs minutes on huge and fifo; it is timed there only when asked for.
    huge | fifo) [ "$scale" = 1 ] && [ "$slow_baseline" = 0 ] && with_baseline=0 ;;
    *) with_baseline=0 ;;
  esac
  # The program's report is checked at every run, and the baseline's where it runs.
  expect=(--expect 1 "$inputs/$input/report")
  if [ "$with_baseline" = 1 ]; then
    commands+=("$(command_for "$baseline" "$input")")
    expect+=(--expect 3 "$inputs/$input/report")
  fi
  if [ -n "${fed_from[$input]:-}" ]; then
    # What passing the bytes through a pipe costs here, whatever reads them.
    commands+=("cat $(printf %q "$source_file") | cat >/dev/null")
  fi
  if [ "$with_baseline" = 1 ] && [ "$scale" = 1 ] && { [ "$input" = huge ] || [ "$input" = fifo ]; }; then
    # The baseline needs minutes here: all three are timed once, without a warm-up.
    results=$("$measure" "${expect[@]}" 1 0 "${commands[@]}")
  else
    results=$("$measure" "${expect[@]}" "$runs" "$warmups" "${commands[@]}")
  fi
  read -r program_s program_kib _ <<<"$(sed -n 1p <<<"$results")"
  read -r cat_s cat_kib _ <<<"$(sed -n 2p <<<"$results")"
  baseline_s=- baseline_kib=- baseline_ratio=-
  if [ "$with_baseline" = 1 ]; then
    read -r baseline_s baseline_kib _ <<<"$(sed -n 3p <<<"$results")"
    baseline_ratio=$(ratio "$baseline_s" "$cat_s")
    baseline_s=$(printf '%.3f s' "$baseline_s")
    baseline_kib="$(mib "$baseline_kib") MiB"
  fi
  if [ -n "${fed_from[$input]:-}" ]; then
    read -r pipe_s _ <<<"$(tail -n 1 <<<"$results")"
    held=$(awk -v m="${must_hold[$input]}" -v s="$scale" 'BEGIN { printf "%.1f", m / s }')
    notes+=("$input: the pipe alone (\`cat ${fed_from[$input]} | cat >/dev/null\`) takes $(printf '%.3f' "$pipe_s") s, and the program $(ratio "$program_s" "$pipe_s") × that; it must hold $held MiB at once and peaked at $(mib "$program_kib") MiB, against an allowance of $(awk -v h="$held" 'BEGIN { printf "%.1f", 1.15 * h + 64 }') MiB (1.15 × that + 64 MiB).")
  fi
  printf '| %s | %.3f s | %s | %.3f s | %s | %s | %s MiB | %s | %s MiB |\n' "$input" "$program_s" \
    "$baseline_s" "$cat_s" "$(ratio "$program_s" "$cat_s")" "$baseline_ratio" \
    "$(mib "$program_kib")" "$baseline_kib" "$(mib "$cat_kib")"
done

echo
printf -- '- %s\n' "${notes[@]}"
echo

# How much this processor cares where a read lands: a plain loop of 256 KiB reads of huge with
# its buffer and file offset in step (0/0), and out of step as the program's reads were before
# they were put in step (a buffer at 16 mod 4096, the file from offset 4).
huge_file=$(printf %q "$inputs/huge/liczby.txt")
results=$("$measure" "$runs" "$warmups" "$(pinned)$build/bench/read_loop 0 0 $huge_file" \
  "$(pinned)$build/bench/read_loop 16 4 $huge_file" "$(pinned)cat $huge_file >/dev/null")
read -r in_step _ <<<"$(sed -n 1p <<<"$results")"
read -r out_of_step _ <<<"$(sed -n 2p <<<"$results")"
read -r cat_huge _ <<<"$(sed -n 3p <<<"$results")"
echo "| reading huge | reads in step (0/0) | out of step (16/4) | cat | out of step / in step |"
echo "|---|---|---|---|---|"
printf '| %s | %.3f s | %.3f s | %.3f s | %s |\n' "wall" "$in_step" "$out_of_step" "$cat_huge" \
  "$(ratio "$out_of_step" "$in_step")"
echo

if command -v valgrind >/dev/null; then
  # The count of one run, which must end with status 0.
  instructions() {
    local log count
    log=$(cd "$inputs/everyday" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      --error-exitcode=99 "$1" </dev/null 2>&1 >/dev/null) || { echo "$1 failed under callgrind" >&2; return 1; }
    count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$log")
    [ -n "$count" ] || { echo "callgrind gave no count for $1" >&2; return 1; }
    echo "$count"
  }
  empty_count=$(instructions "$empty")
  program_count=$(instructions "$program")
  package_count=$(instructions "$package_program")
  static_count=$(instructions "$static_program")
  baseline_count=$(instructions "$baseline")
  echo "| everyday, instructions (callgrind) | count | against an empty main |"
  echo "|---|---|---|"
  echo "| empty \`int main() {}\` | $empty_count | 1.00 |"
  echo "| program | $program_count | $(ratio "$program_count" "$empty_count") |"
  echo "| program as the .deb links it (shared C++ runtime) | $package_count | $(ratio "$package_count" "$empty_count") |"
  echo "| fully static program (the .tar.gz) | $static_count | $(ratio "$static_count" "$empty_count") |"
  echo "| baseline | $baseline_count | $(ratio "$baseline_count" "$empty_count") |"
else
  echo "(valgrind is missing: no instruction counts)"
fi
echo
echo "Medians of $runs runs after $warmups warm-up, in alternation; scale 1/$scale."
