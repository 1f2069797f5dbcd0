#!/usr/bin/env bash
# The end-to-end runner: each case runs the real program in a fresh directory and checks its
# standard output byte for byte, that standard error stays empty, and its exit status. The
# cases are in end_to_end/cases.txt; those that need more than a file, a command line and the
# output expected are functions in the scripts of end_to_end/ that the table names.
#
#   end_to_end.sh --list            the cases that this build can run, a line each: the name,
#                                   then "slow" and "lock:NAME" if the table says so
#   end_to_end.sh --left-out        those that it cannot, each with the reason
#   end_to_end.sh PROGRAM CASE      runs one case; exit 0 passed, 1 failed, 77 skipped
#
# E2E_EMULATOR runs the program under another command (wine for the Windows build), and
# E2E_WINDOWS=1 expects the console's CR LF line ends and skips what needs POSIX.
# E2E_QEMU=1 says that the emulator is qemu-user, and E2E_SKIP_SLOW=1 skips what takes minutes
# under it. E2E_SANITIZED=1 skips what a sanitizer's reserved address space makes meaningless.
# E2E_TABLE reads another table of cases, and E2E_SCRIPTS finds its scripts in another folder
# (the runner's own test).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# E2E_TABLE is another table, for the runner's own test.
table=${E2E_TABLE:-$here/end_to_end/cases.txt}
scripts=${E2E_SCRIPTS:-$here/end_to_end}

# The table, read once: the names in order, and each case's fields as field[NAME.KEY]. A
# table that cannot be read as one stops the runner with status 2, and so the build's
# configuration, which lists the cases.
names=()
declare -A field=()
bad_table() {
  echo "end_to_end/cases.txt, line $1: $2" >&2
  exit 2
}
read_table() {
  local line number=0 name= key= value
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    case $line in
      '' | '#'* | '  #'*) ;;
      '    '*)
        [ -n "$key" ] || bad_table "$number" "a line that goes on no field"
        field[$name.$key]+=$'\n'"${line#    }" ;;
      '  '*)
        [ -n "$name" ] || bad_table "$number" "a field before the first case"
        read -r key value <<<"$line"
        case $key in
          file | args | run | under | expect | script | lock)
            [ -z "${field[$name.$key]+set}" ] || bad_table "$number" "$key given twice"
            field[$name.$key]=$value ;;
          not_on)
            case ${value%% *} in
              windows | posix | emulated | qemu | sanitized | slow) ;;
              *) bad_table "$number" "no build named ${value%% *}" ;;
            esac
            field[$name.$key]+=$value$'\n' ;;
          slow) field[$name.$key]=1 ;;
          *) bad_table "$number" "no field named $key" ;;
        esac ;;
      *)
        name=$line key=
        [[ $name =~ ^[a-z0-9_]+$ ]] || bad_table "$number" "a case's name is lower case, digits and _"
        [ -z "${field[$name.name]+set}" ] || bad_table "$number" "$name named twice"
        field[$name.name]=$number
        names+=("$name") ;;
    esac
  done <"$table"
  for name in "${names[@]}"; do
    number=${field[$name.name]}
    if [ -n "${field[$name.script]:-}" ]; then
      for key in file args run under expect; do
        [ -z "${field[$name.$key]+set}" ] || bad_table "$number" "$name: a script's case has no $key"
      done
      grep -q "^$name() {" "$scripts/${field[$name.script]}" 2>/dev/null ||
        bad_table "$number" "$name: end_to_end/${field[$name.script]} has no function $name"
    else
      [[ ${field[$name.expect]:-} =~ ^[0-9]+\ . ]] ||
        bad_table "$number" "$name: no expect with a status and a command, and no script"
    fi
  done
}
read_table

# The reason why case $1 cannot run in this build, if there is one; status 1 if it can run.
why_not_here() {
  local build reason
  while read -r build reason; do
    case $build in
      windows) [ "${E2E_WINDOWS:-0}" = 1 ] ;;
      posix) [ "${E2E_WINDOWS:-0}" != 1 ] ;;
      emulated) [ -n "${E2E_EMULATOR:-}" ] ;;
      sanitized) [ "${E2E_SANITIZED:-0}" = 1 ] ;;
      qemu) [ "${E2E_QEMU:-0}" = 1 ] ;;
      slow) [ "${E2E_SKIP_SLOW:-0}" = 1 ] ;;
      *) false ;;
    esac && { echo "$reason"; return 0; }
  done <<<"${field[$1.not_on]:-}"
  return 1
}

if [ "${1:-}" = --list ]; then
  for name in "${names[@]}"; do
    why_not_here "$name" >/dev/null && continue
    echo "$name${field[$name.slow]:+ slow}${field[$name.lock]:+ lock:${field[$name.lock]}}"
  done
  exit 0
fi
if [ "${1:-}" = --left-out ]; then
  for name in "${names[@]}"; do
    reason=$(why_not_here "$name") && echo "$name: $reason"
  done
  exit 0
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 --list | $0 --left-out | $0 PROGRAM CASE" >&2
  exit 2
fi

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$2
if [ -z "${field[$name.name]+set}" ]; then
  echo "no case named $name"
  exit 2
fi
read -r -a emulator <<<"${E2E_EMULATOR:-}"
windows=${E2E_WINDOWS:-0}
eol=$'\n'
[ "$windows" = 1 ] && eol=$'\r\n'

work=$(mktemp -d)
# A background job that feeds a FIFO or holds a pipe open. It is stopped by SIGKILL, never by
# a signal that it could catch: until it has reset its traps, a background subshell runs this
# shell's EXIT trap when a signal ends it, and would remove the case's directory under it.
writer=
stop_writer() {
  [ -n "$writer" ] || return 0
  kill -KILL "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  writer=
}
# A FUSE file system that a case mounted in its directory, unmounted before the directory goes,
# so that nothing is removed through it.
fuse_mount=
fuse_daemon=
unmount_fuse() {
  [ -n "$fuse_mount" ] || return 0
  fusermount3 -u "$fuse_mount" 2>/dev/null || umount -l "$fuse_mount" 2>/dev/null
  [ -z "$fuse_daemon" ] || wait "$fuse_daemon" 2>/dev/null
  fuse_mount= fuse_daemon=
}
cleanup() {
  # Only this shell cleans up, whatever a job of it inherited.
  [ "$BASHPID" = "$$" ] || return
  stop_writer
  unmount_fuse
  mountpoint -q "$work/mnt" 2>/dev/null && return
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

skip() {
  echo "skipped: $*"
  exit 77
}
# What the machine must allow for the case: it is skipped where it does not, and fails under
# CI=true, as for a missing tool.
need() {
  if [ "${CI:-}" = true ]; then
    echo "$*"
    exit 1
  fi
  skip "$*"
}
# shellcheck source=require.sh
. "$here/require.sh"
reason=$(why_not_here "$name") && skip "$reason"

input() { printf '%b' "$1" >liczby.txt; }
say() { printf '%s' "$1"; }
report() { printf 'Najmniejsza znajduje sie we wierszu: %s%sNajwieksza znajduje sie we wierszu: %s%s' "$1" "$eol" "$2" "$eol"; }

cannot_open='Problem z otwarciem pliku "liczby.txt"'
no_number='Plik "liczby.txt" nie zawiera zadnej liczby'
cannot_read='Problem z odczytem pliku "liczby.txt"'
out_of_memory='Za malo pamieci na wczytanie pliku "liczby.txt"'

# Runs the program with standard input from /dev/null unless a redirection is given in "$@",
# which is evaluated; stdout and stderr go to files.
status=
run() {
  local redirect=${1:-'</dev/null'}
  eval '"${emulator[@]}" "$program" '"${run_args:-}"' >out 2>err '"$redirect"
  status=$?
}
run_args=

# Checks the last run: the exit status, and the whole of standard output against what the
# command after the status writes.
expect() {
  local want_status=$1 failed=0
  shift
  "$@" >want
  if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status"
    failed=1
  fi
  if ! cmp -s want out; then
    echo "standard output differs; expected:"
    od -c want | sed 's/^/  /'
    echo "got:"
    od -c out | sed 's/^/  /'
    failed=1
  fi
  if [ -s err ]; then
    echo "standard error is not empty:"
    sed 's/^/  /' err
    failed=1
  fi
  exit "$failed"
}

# Text as Windows tools write it: a byte-order mark, then UTF-16 or UTF-32 in the byte order
# given ($1: UTF-16LE, UTF-16BE, UTF-32LE or UTF-32BE), from the text $2 in UTF-8 (printf's
# escapes allowed).
encoded() {
  require iconv libc-bin
  printf '\xEF\xBB\xBF%b' "$2" | iconv -f UTF-8 -t "$1"
}

# The whole numbers from $1 to $2, split by $3, with a line end after the last.
numbers() { seq -s "$3" "$1" "$2"; }

# The program's runs see the case's directory as a fresh file system of type $1, mounted with
# the options $2, in a mount namespace of each run's own (end_to_end/mounted.sh), which
# `mounted` runs a command in, and `emulator` the program.
mounted=()
on_file_system() {
  require unshare util-linux
  local namespaces=(--map-root-user --mount)
  [ "$(id -u)" != 0 ] || namespaces=(--mount)
  unshare "${namespaces[@]}" true 2>/dev/null || need "no mount namespace can be had here"
  mounted=(sh "$here/end_to_end/mounted.sh" "$1" "$2")
  emulator=("${mounted[@]}" "${emulator[@]}")
}

# The runs see liczby.txt on a tmpfs that keeps its files in large pages, as the page cache
# keeps a file read back on some kernels: the state in which a regular file is seen in place
# rather than read.
in_large_pages() {
  local policy=/sys/kernel/mm/transparent_hugepage/shmem_enabled
  [ -r "$policy" ] && ! grep -q '\[deny\]' "$policy" || need "this kernel keeps no tmpfs in large pages"
  on_file_system tmpfs "huge=always,size=${1:-4g},mode=0755"
}

# Mounts on mnt a FUSE file system of the tests' own (tests/fixed_times_fs.cpp) over the folder
# backing, whose files' times stand still, $1 seconds behind the clock; the environment's
# FIXED_TIMES_FS_* settings reach it. It is unmounted when the case ends.
mount_fixed_times_fs() {
  require fusermount3 fuse3
  [ -x "${E2E_FIXED_TIMES_FS:-}" ] || need "no FUSE file system in this build (libfuse3-dev)"
  [ -w /dev/fuse ] || need "no /dev/fuse that this user can open"
  mkdir -p backing mnt
  "$E2E_FIXED_TIMES_FS" "$PWD/backing" "$1" "$PWD/mnt" 2>fuse.log &
  fuse_daemon=$! fuse_mount=$PWD/mnt
  local waited
  for waited in $(seq 50); do mountpoint -q mnt && return 0; sleep 0.1; done
  echo "the FUSE file system was not mounted:"
  cat fuse.log
  exit 1
}

# Run by root, the program is run as nobody, whom a file's mode binds as it does not bind root.
as_nobody_when_root() {
  [ "$(id -u)" = 0 ] || return 0
  require setpriv util-linux
  chmod 755 "$work"
  setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$program" ||
    skip "the program is not reachable by an unprivileged user"
  emulator=(setpriv --reuid=65534 --regid=65534 --clear-groups "${emulator[@]}")
}

if [ -n "${field[$name.script]:-}" ]; then
  # shellcheck source=/dev/null
  . "$scripts/${field[$name.script]}"
  "$name"
  echo "the case ended without a verdict"
  exit 1
fi
eval "${field[$name.file]:-}"
eval "under=(${field[$name.under]:-})"
emulator=("${under[@]}" "${emulator[@]}")
run_args=${field[$name.args]:-}
run "${field[$name.run]:-}"
read -r want_status want_output <<<"${field[$name.expect]}"
expect "$want_status" eval "$want_output"
