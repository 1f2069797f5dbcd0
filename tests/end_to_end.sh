#!/usr/bin/env bash
# The end-to-end table: each case runs the real program in a fresh directory and checks its
# standard output byte for byte, that standard error stays empty, and its exit status.
#
#   end_to_end.sh --list            the names of the cases that this build can run
#   end_to_end.sh --left-out        those that it cannot, each with the reason
#   end_to_end.sh PROGRAM CASE      runs one case; exit 0 passed, 1 failed, 77 skipped
#
# E2E_EMULATOR runs the program under another command (wine for the Windows build), and
# E2E_WINDOWS=1 expects the console's CR LF line ends and skips what needs POSIX.
# E2E_QEMU=1 says that the emulator is qemu-user, and E2E_SKIP_SLOW=1 skips what takes minutes
# under it. E2E_SANITIZED=1 skips what a sanitizer's reserved address space makes meaningless.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# name | what it checks
cases='
missing_file
directory
dangling_link
unreadable_file
read_error
empty_file
separators_only
one_token
five_twelve_seven
length_before_digits
digits_when_lengths_equal
ties_go_to_the_earliest_row
all_equal
only_the_first_1000_tokens
two_on_a_line_and_a_blank_line
crlf_line_ends
dated_past_2038
utf16_little_endian_as_powershell_writes_it
utf16_big_endian
utf8_with_a_mark
utf32_little_endian
utf32_big_endian
a_mark_only
a_mark_then_separators_only
polish_letters_in_utf16
a_character_outside_the_basic_plane
utf16_from_a_fifo
file_changed_while_read
hundreds_of_digits
tokens_across_reads
last_token_without_line_end
byte_0x1a_is_a_token_byte
bytes_above_0x7f_rank_high
nul_bytes_are_token_bytes
example_file
arguments_are_ignored
stdin_with_a_line
stdin_read_only_after_a_report
stdin_closed
failure_leaves_an_open_pipe_alone
console_window_of_its_own_waits_after_a_failure
console_takes_the_whole_typed_line
stdin_pipe_keeps_all_but_one_byte
stdin_terminal_takes_the_typed_line
stdin_terminal_in_raw_mode_ends_at_enter
stdin_terminal_ends_at_the_end_of_input
stdout_full
stdout_closed
stdout_reader_gone
stdout_reader_gone_after_a_failure
stdout_file_size_limit
fifo
fifo_kept_open_after_the_last_row
converted_fifo_kept_open_after_the_last_row
out_of_memory
out_of_memory_at_every_limit
token_longer_than_4_gib
the_path_each_input_takes
file_shrunk_while_seen_in_place
mapped_in_windows_under_an_address_space_limit
'

# The cases that some builds cannot run, and why: they are left out of those builds' lists
# (--list), so that a build's run skips nothing. A line: the build (windows, posix, sanitized,
# emulated for any emulator, qemu, slow where E2E_SKIP_SLOW is set), the case, the reason.
limits='
windows unreadable_file a file mode that denies reading has no counterpart on Windows
windows read_error /proc/self/mem has no counterpart on Windows
windows utf16_from_a_fifo a FIFO has no counterpart on Windows
windows file_changed_while_read a debugger that stops the program has no counterpart on Windows
windows stdin_closed a closed standard input has no counterpart on Windows
windows stdin_terminal_takes_the_typed_line a pseudo-terminal has no counterpart on Windows
windows stdin_terminal_in_raw_mode_ends_at_enter a pseudo-terminal has no counterpart on Windows
windows stdin_terminal_ends_at_the_end_of_input a pseudo-terminal has no counterpart on Windows
windows stdout_full /dev/full has no counterpart on Windows
windows stdout_closed a closed standard output has no counterpart on Windows
windows stdout_reader_gone SIGPIPE has no counterpart on Windows
windows stdout_reader_gone_after_a_failure SIGPIPE has no counterpart on Windows
windows stdout_file_size_limit a file-size limit has no counterpart on Windows
windows fifo a FIFO has no counterpart on Windows
windows fifo_kept_open_after_the_last_row a FIFO has no counterpart on Windows
windows converted_fifo_kept_open_after_the_last_row a FIFO has no counterpart on Windows
windows out_of_memory an address-space limit has no counterpart on Windows
windows out_of_memory_at_every_limit an address-space limit has no counterpart on Windows
windows token_longer_than_4_gib a sparse file read in reasonable time has no counterpart on Windows
posix console_window_of_its_own_waits_after_a_failure a console window made for the program alone is a Windows thing
posix console_takes_the_whole_typed_line a Windows console is a Windows thing
emulated file_changed_while_read the debugger runs the program natively only
sanitized file_changed_while_read LeakSanitizer cannot run under a debugger
sanitized out_of_memory sanitizers reserve more address space than the limit
sanitized out_of_memory_at_every_limit sanitizers reserve more address space than the limit
sanitized token_longer_than_4_gib reading 4 GiB under sanitizers takes too long
qemu out_of_memory qemu-user reserves the guest'"'"'s whole address space at start
qemu out_of_memory_at_every_limit qemu-user reserves the guest'"'"'s whole address space at start
slow token_longer_than_4_gib reading 4 GiB under the emulator takes too long
windows the_path_each_input_takes strace has no counterpart on Windows
emulated the_path_each_input_takes strace would trace the emulator
sanitized the_path_each_input_takes LeakSanitizer cannot run under strace
windows file_shrunk_while_seen_in_place Windows reads the file instead of mapping it
emulated file_shrunk_while_seen_in_place the debugger runs the program natively only
sanitized file_shrunk_while_seen_in_place LeakSanitizer cannot run under a debugger
windows mapped_in_windows_under_an_address_space_limit Windows reads the file instead of mapping it
sanitized mapped_in_windows_under_an_address_space_limit sanitizers reserve more address space than the limit
qemu mapped_in_windows_under_an_address_space_limit qemu-user reserves the guest'"'"'s whole address space at start
'

# The reason why case $1 cannot run in this build, if there is one; status 1 if it can run.
why_not_here() {
  local build name reason
  while read -r build name reason; do
    [ "$name" = "$1" ] || continue
    case $build in
      windows) [ "${E2E_WINDOWS:-0}" = 1 ] ;;
      posix) [ "${E2E_WINDOWS:-0}" != 1 ] ;;
      emulated) [ -n "${E2E_EMULATOR:-}" ] ;;
      sanitized) [ "${E2E_SANITIZED:-0}" = 1 ] ;;
      qemu) [ "${E2E_QEMU:-0}" = 1 ] ;;
      slow) [ "${E2E_SKIP_SLOW:-0}" = 1 ] ;;
    esac && { echo "$reason"; return 0; }
  done <<<"$limits"
  return 1
}

if [ "${1:-}" = --list ]; then
  for name in $cases; do
    why_not_here "$name" >/dev/null || echo "$name"
  done
  exit 0
fi
if [ "${1:-}" = --left-out ]; then
  for name in $cases; do
    reason=$(why_not_here "$name") && echo "$name: $reason"
  done
  exit 0
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 --list | $0 PROGRAM CASE" >&2
  exit 2
fi

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$2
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
cleanup() {
  # Only this shell cleans up, whatever a job of it inherited.
  [ "$BASHPID" = "$$" ] || return
  stop_writer
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

skip() {
  echo "skipped: $*"
  exit 77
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

# Runs the program at a pseudo-terminal, after the shell command $1 (such as stty), with the
# keys given in hex: $2 typed first, a key at a time (in raw mode each is a read of its own),
# then after a pause in which the program must still be waiting, $3. The keys are sent only
# once the terminal is set up; the program must end within 20 s, with status 0, and take
# everything typed, so that the shell after it reads nothing. Leaves standard output in out.
at_terminal() {
  require python3 python3
  input '5\n12\n'
  E2E_PRELUDE=${1:-:} E2E_FIRST="$2" E2E_REST="$3" \
    E2E_COMMAND="$(printf '%q ' "${emulator[@]}" "$program") >out 2>err" python3 - <<'PY' >left
import os, pty, select, signal, sys, time
pid, master = pty.fork()
if pid == 0:
    os.execv("/bin/bash", ["bash", "-c", os.environ["E2E_PRELUDE"] + '; echo ready; ' +
        os.environ["E2E_COMMAND"] + '; echo "status:$?"; read -r -t 2 rest; echo "left:${rest}end"'])
seen = b""
# What is still to send, as (seconds to wait first, bytes): the first keys one by one.
keys = [(0.2, bytes([key])) for key in bytes.fromhex(os.environ["E2E_FIRST"])]
keys.append((1.0, None))
keys.append((0.0, bytes.fromhex(os.environ["E2E_REST"])))
next_at = None
deadline = time.time() + 20
while time.time() < deadline:
    if next_at is None and b"ready" in seen:
        next_at = time.time()
    while keys and next_at is not None and time.time() >= next_at:
        pause, key = keys.pop(0)
        if key is None:
            if b"status:" in seen:
                seen += b"\nended before the last key\n"
        else:
            os.write(master, key)
        next_at = time.time() + (keys[0][0] if keys else 0)
    ready, _, _ = select.select([master], [], [], 0.05)
    if not ready:
        continue
    try:
        chunk = os.read(master, 1024)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
else:
    os.kill(pid, signal.SIGKILL)
    seen += b"\ntimed out\n"
os.waitpid(pid, 0)
sys.stdout.write(seen.decode(errors="replace").replace("\r", ""))
PY
  grep -q '^ended before the last key$' left && { echo "the program did not wait for Enter:"; cat left; exit 1; }
  grep -q '^status:0$' left || { echo "the program did not end with status 0:"; cat left; exit 1; }
  grep -q '^left:end$' left || { echo "what was typed was not all taken:"; cat left; exit 1; }
  status=0
}

# The whole numbers from $1 to $2, split by $3, with a line end after the last.
numbers() { seq -s "$3" "$1" "$2"; }

case $name in
  missing_file)
    run; expect 1 say "$cannot_open" ;;
  directory)
    mkdir liczby.txt; run; expect 1 say "$cannot_open" ;;
  dangling_link)
    ln -s nowhere liczby.txt; run; expect 1 say "$cannot_open" ;;
  unreadable_file)
    input '5\n'; chmod 000 liczby.txt
    if [ "$(id -u)" = 0 ]; then
      require setpriv util-linux
      chmod 755 "$work"
      setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$program" ||
        skip "the program is not reachable by an unprivileged user"
      emulator=(setpriv --reuid=65534 --regid=65534 --clear-groups "${emulator[@]}")
    fi
    run; expect 1 say "$cannot_open" ;;
  read_error)
    # Opens, as the program's own memory, then fails the first read at offset 0 with EIO.
    [ -r /proc/self/mem ] || skip "no /proc/self/mem"
    ln -s /proc/self/mem liczby.txt; run; expect 1 say "$cannot_read" ;;
  empty_file)
    input ''; run; expect 1 say "$no_number" ;;
  separators_only)
    input ' \t\n\v\f\r\n  \n'; run; expect 1 say "$no_number" ;;
  one_token)
    input '42\n'; run; expect 0 report 1 1 ;;
  five_twelve_seven)
    input '5\n12\n7\n'; run; expect 0 report 1 2 ;;
  length_before_digits)
    input '99\n100\n'; run; expect 0 report 1 2 ;;
  digits_when_lengths_equal)
    input '129\n123\n'; run; expect 0 report 2 1 ;;
  ties_go_to_the_earliest_row)
    input '8\n3\n8\n3\n'; run; expect 0 report 2 1 ;;
  all_equal)
    input '7\n7\n7\n7\n'; run; expect 0 report 1 1 ;;
  only_the_first_1000_tokens)
    { numbers 1 1000 $'\n'; printf '99999\n'; } >liczby.txt
    run; expect 0 report 1 1000 ;;
  two_on_a_line_and_a_blank_line)
    input '4 9\n\n2'; run; expect 0 report 3 2 ;;
  crlf_line_ends)
    # Were CR a token byte, the tokens would be "5\r", "12\r" and "7": rows 3 and 2.
    input '5\r\n12\r\n7'; run; expect 0 report 1 2 ;;
  dated_past_2038)
    # A 32-bit time_t cannot hold these times, and fstat would then fail.
    input '5\n12\n7\n'; touch -d '2040-01-01 00:00:00 UTC' liczby.txt; run; expect 0 report 1 2 ;;
  utf16_little_endian_as_powershell_writes_it)
    # Windows PowerShell's "> liczby.txt": FF FE, then UTF-16 LE with CR LF line ends.
    encoded UTF-16LE '5\r\n12\r\n7\r\n' >liczby.txt; run; expect 0 report 1 2 ;;
  utf16_big_endian)
    encoded UTF-16BE '5\r\n12\r\n7\r\n' >liczby.txt; run; expect 0 report 1 2 ;;
  utf8_with_a_mark)
    # Notepad's "UTF-8 with BOM": were the mark part of the first number, that would rank largest.
    encoded UTF-8 '5\r\n12\r\n7\r\n' >liczby.txt; run; expect 0 report 1 2 ;;
  utf32_little_endian)
    encoded UTF-32LE '5\n12\n7\n' >liczby.txt; run; expect 0 report 1 2 ;;
  utf32_big_endian)
    encoded UTF-32BE '5\n12\n7\n' >liczby.txt; run; expect 0 report 1 2 ;;
  a_mark_only)
    printf '\xFF\xFE' >liczby.txt; run; expect 1 say "$no_number" ;;
  a_mark_then_separators_only)
    encoded UTF-16LE ' \r\n\t\r\n' >liczby.txt; run; expect 1 say "$no_number" ;;
  polish_letters_in_utf16)
    # In UTF-8, "a" is one byte and "ą" (C4 85) and "ż" (C5 BC) two: "ż" is the largest.
    encoded UTF-16LE 'ą\r\na\r\nż\r\n' >liczby.txt; run; expect 0 report 2 3 ;;
  a_character_outside_the_basic_plane)
    # U+1F600 is a surrogate pair in UTF-16 and four bytes, F0 9F 98 80, in UTF-8.
    encoded UTF-16LE '123\r\n\xF0\x9F\x98\x80\r\n9999\r\n' >liczby.txt; run; expect 0 report 1 2 ;;
  utf16_from_a_fifo)
    encoded UTF-16LE "$(numbers 1 300 ' ') 0\r\n$(numbers 500 1500 $'\r\n')" >bytes
    mkfifo liczby.txt
    cat bytes >liczby.txt & writer=$!
    run; expect 0 report 301 1000 ;;
  file_changed_while_read)
    require gdb gdb
    input '5\n12\n7\n'
    # The debugger stops the program where it checks that the file is as it was opened, and
    # the file grows there: the program must say that it could not read it, not give rows.
    # This file is seen in place in one block, so the check is the one at the end of the scan.
    cat >commands <<'GDB'
set pagination off
set confirm off
break extreme_rows::file_input::is_unchanged
commands
  silent
  shell printf '99\n' >>liczby.txt
  continue
end
run </dev/null >out 2>err
GDB
    gdb -q -batch -nx -x commands "$program" >log 2>&1
    grep -q 'Breakpoint 1 at' log || { echo "no breakpoint was set:"; cat log; exit 1; }
    status=$(sed -n 's/.*exited with code \([0-9]*\).*/\1/p' log)
    grep -q 'exited normally' log && status=0
    status=$((10#${status:-255}))
    expect 1 say "$cannot_read" ;;
  hundreds_of_digits)
    a=$(printf '9%.0s' $(seq 400)); b=$(printf '9%.0s' $(seq 399))8
    printf '%s\n%s\n%s\n' "$b" "1$a" "$a" >liczby.txt
    run; expect 0 report 1 2 ;;
  tokens_across_reads)
    # The program reads 256 KiB at a time. In rows of 600 digits, the read that ends at 262144
    # ends inside row 437, the largest; a run of 1000 spaces spans the end of the next read, at
    # 524288, and the smallest comes right after it, in row 873.
    digits=$(printf '5%.0s' $(seq 600))
    {
      for _ in $(seq 436); do printf '%s\n' "$digits"; done
      printf '%s6\n' "$digits"
      for _ in $(seq 435); do printf '%s\n' "$digits"; done
      printf '%1000s%s\n' '' "${digits:1}"
      for _ in $(seq 127); do printf '%s\n' "$digits"; done
    } >liczby.txt
    run; expect 0 report 873 437 ;;
  last_token_without_line_end)
    input '5\n7\n1000'; run; expect 0 report 1 3 ;;
  byte_0x1a_is_a_token_byte)
    # A reader in Windows text mode would stop at 0x1A and never see the last rows.
    input '55\n6\x1a66\n1\n777\n'; run; expect 0 report 3 2 ;;
  bytes_above_0x7f_rank_high)
    input '\x7f\n\x80\n\xff\n\x01\n'; run; expect 0 report 4 3 ;;
  nul_bytes_are_token_bytes)
    input '5\n\x00\x00\n\x00\n'; run; expect 0 report 3 2 ;;
  example_file)
    cp "$here/../examples/liczby.txt" .; run; expect 0 report 223 42 ;;
  arguments_are_ignored)
    input '5\n12\n7\n'; run_args='--help liczby.txt -x'; run; expect 0 report 1 2 ;;
  stdin_with_a_line)
    input '5\n12\n'; printf 'typed\n' >keys; run '<keys'; expect 0 report 1 2 ;;
  stdin_read_only_after_a_report)
    # Standard input shares one open file with the shell here, so what the program took from
    # it is missing from what the shell reads after it: nothing after a failure, and after a
    # report exactly one byte.
    printf 'typed\n' >keys
    exec 3<keys
    run '<&3'; left=
    read -r left <&3 || true
    [ "$status" = 1 ] && [ "$left" = typed ] ||
      { echo "after a failure, standard input was read (left: '$left')"; exit 1; }
    exec 3<keys
    input '5\n12\n'; run '<&3'; left=
    read -r left <&3 || true
    want_left=yped
    [ "$left" = "$want_left" ] ||
      { echo "after a report, standard input was not read as expected (left: '$left')"; exit 1; }
    expect 0 report 1 2 ;;
  stdin_closed)
    input '5\n12\n'; run '<&-'; expect 0 report 1 2 ;;
  failure_leaves_an_open_pipe_alone)
    require timeout coreutils
    # Standard input is a pipe that stays open: a program that waited after the failure would
    # be held until the time-out.
    exec 5< <(exec sleep 30)
    writer=$!
    emulator=(timeout 20 "${emulator[@]}")
    run '<&5'; expect 1 say "$cannot_open" ;;
  console_window_of_its_own_waits_after_a_failure)
    require xvfb-run xvfb
    require xdotool xdotool
    require wineconsole wine
    require wineserver wine
    # As a double-click does: a console window made for the program alone, here by wineconsole
    # on a virtual display. The window must stay, with the message, until Enter is pressed.
    # Wine's server outlives its last program for a while, bound to the display it had: each
    # side waits for it to end, so that the window gets this display and later cases none.
    wineserver -w
    timeout 90 xvfb-run -a bash -c '
      wineconsole "$1" & console=$!
      # Wine may take long to show the window on a busy machine.
      for _ in $(seq 60); do
        window=$(xdotool search --name extreme_rows | head -n 1)
        [ -n "$window" ] && break
        sleep 0.5
      done
      [ -n "$window" ] || { echo "no console window"; exit 1; }
      sleep 3
      kill -0 "$console" 2>/dev/null || { echo "the window closed before a key was pressed"; exit 1; }
      xdotool windowfocus --sync "$window" key Return
      for _ in $(seq 20); do
        kill -0 "$console" 2>/dev/null || break
        sleep 0.5
      done
      kill -0 "$console" 2>/dev/null && { echo "the window stayed after Enter"; exit 1; }
      wait "$console"
      echo "status $?"
    ' window "$program" >log 2>&1
    wineserver -w
    grep -q -x 'status 1' log || { echo "the console window did not behave:"; cat log; exit 1; }
    exit 0 ;;
  console_takes_the_whole_typed_line)
    require xvfb-run xvfb
    require xdotool xdotool
    require wineconsole wine
    require wineserver wine
    # At a console the wait takes the whole line typed up to Enter: "abc" and Enter must leave
    # nothing for whoever reads after the program, here the batch file's set /p, where cmd.exe
    # at its prompt would run "bc". A second Enter ends set /p when nothing was left.
    input '5\r\n12\r\n'
    cp "$program" extreme_rows.exe
    printf '@echo off\r\nextreme_rows.exe\r\nset /p rest=\r\necho left:%%rest%%end>left.txt\r\n' >run.bat
    wineserver -w
    timeout 90 xvfb-run -a bash -c '
      wineconsole cmd /c run.bat & console=$!
      for _ in $(seq 60); do
        window=$(xdotool search --name "cmd.exe" | head -n 1)
        [ -n "$window" ] && break
        sleep 0.5
      done
      [ -n "$window" ] || { echo "no console window"; exit 1; }
      sleep 2
      xdotool windowfocus --sync "$window" type --delay 100 abc
      xdotool windowfocus --sync "$window" key Return
      sleep 2
      xdotool windowfocus --sync "$window" key Return
      for _ in $(seq 20); do
        kill -0 "$console" 2>/dev/null || break
        sleep 0.5
      done
      wait "$console"
      echo "status $?"
    ' window >log 2>&1
    wineserver -w
    grep -q -x 'status 0' log || { echo "the console did not behave:"; cat log; exit 1; }
    [ "$(tr -d '\r' <left.txt 2>/dev/null)" = left:end ] ||
      { echo "the program left part of the typed line: $(cat left.txt 2>/dev/null)"; exit 1; }
    exit 0 ;;
  stdin_pipe_keeps_all_but_one_byte)
    input '5\n12\n'
    printf 'abc\ndef\n' | { run '>out 2>err'; echo "$status" >code; cat >left; }
    status=$(cat code)
    printf 'bc\ndef\n' >want_left
    cmp -s want_left left || { echo "the pipe was not left with all but its first byte:"; od -c left; exit 1; }
    expect 0 report 1 2 ;;
  stdin_terminal_takes_the_typed_line)
    # At a terminal, "abc" and Enter are one line: the program takes all of it, so that the
    # shell after it reads nothing (a single byte taken would leave "bc" to be run).
    at_terminal '' 616263 0a; expect 0 report 1 2 ;;
  stdin_terminal_in_raw_mode_ends_at_enter)
    # In raw mode Enter gives a carriage return and no line feed.
    at_terminal 'stty raw -echo' 616263 0d; expect 0 report 1 2 ;;
  stdin_terminal_ends_at_the_end_of_input)
    # Ctrl-D on an empty line: the read returns nothing, and a terminal would block on the next.
    at_terminal '' '' 04; expect 0 report 1 2 ;;
  stdout_full)
    input '5\n12\n'; run '</dev/null >/dev/full'; : >out; expect 1 say '' ;;
  stdout_closed)
    input '5\n12\n'; run '</dev/null >&-'; : >out; expect 1 say '' ;;
  stdout_reader_gone|stdout_reader_gone_after_a_failure)
    [ "$name" = stdout_reader_gone ] && input '5\n12\n'
    # Standard output is a pipe whose only reader has been closed before the program starts:
    # the write fails (status 1) instead of the program being killed by SIGPIPE (status 141).
    # The FIFO is opened for reading and writing first, so that neither open waits.
    mkfifo pipe
    exec 5<>pipe 4>pipe
    exec 5<&-
    run '</dev/null >&4'; exec 4>&-
    : >out; expect 1 say '' ;;
  stdout_file_size_limit)
    require prlimit util-linux
    input '5\n12\n'
    # A limit of 50 bytes: the write past it fails (status 1) instead of the program being
    # killed by SIGXFSZ (status 153), and the first 50 bytes of the report stand.
    emulator=(prlimit --fsize=50 "${emulator[@]}")
    run; report 1 2 | head -c 50 >cut; expect 1 cat cut ;;
  fifo)
    mkfifo liczby.txt
    { numbers 1 300 ' '; printf '0\n'; numbers 500 1500 $'\n'; } >bytes
    cat bytes >liczby.txt & writer=$!
    run; expect 0 report 301 1000 ;;
  fifo_kept_open_after_the_last_row)
    require timeout coreutils
    mkfifo liczby.txt
    { numbers 1 1000 $'\n'; exec sleep 60; } >liczby.txt & writer=$!
    emulator=(timeout 20 "${emulator[@]}")
    run; expect 0 report 1 1000 ;;
  converted_fifo_kept_open_after_the_last_row)
    # Converted text too: the decoder hands out what it has before it waits for more.
    require timeout coreutils
    emulator=(timeout 20 "${emulator[@]}")
    for encoding in UTF-16LE UTF-16BE UTF-32LE UTF-32BE; do
      rm -f liczby.txt
      mkfifo liczby.txt
      encoded "$encoding" "$(numbers 1 1000 $'\n')\n" >bytes
      { cat bytes; exec sleep 60; } >liczby.txt & writer=$!
      run
      stop_writer
      report 1 1000 >rows
      if [ "$status" != 0 ] || ! cmp -s rows out || [ -s err ]; then
        echo "$encoding:"
        expect 0 report 1 1000
      fi
    done
    expect 0 report 1 1000 ;;
  out_of_memory)
    mkfifo liczby.txt
    # A token of 512 MB of NUL bytes cannot be held within 256 MiB of address space.
    { printf '5\n'; head -c 512000000 /dev/zero; } >liczby.txt 2>/dev/null & writer=$!
    emulator=(bash -c 'ulimit -v 262144 && exec "$@"' limit "${emulator[@]}")
    run; expect 1 say "$out_of_memory" ;;
  out_of_memory_at_every_limit)
    require prlimit util-linux
    require strace strace
    # Address-space limits in steps of 8 KiB, from below the least that the loader needs to the
    # first that gives the rows. Each run must give the rows, or the out-of-memory message
    # alone with status 1, or end before the program's own code ran: the loader's refusal
    # (127), or the C runtime dying as it starts, which never reaches main's first call
    # (making SIGPIPE ignored).
    make_kinds() {
      numbers 1 300 $'\n' >plain
      { printf '\xEF\xBB\xBF'; cat plain; } >utf8_mark
      encoded UTF-16LE "$(cat plain)" >utf16le
      encoded UTF-16BE "$(cat plain)" >utf16be
      encoded UTF-32LE "$(cat plain)" >utf32le
      # Longer than an extreme keeps (8 MiB): the rest is read again by offset.
      { printf '5\n'; head -c 9000000 /dev/zero | tr '\0' 7; printf '\n3\n'; } >past_keep_limit
      { printf '5\n'; head -c 1000000 /dev/zero | tr '\0' 7; printf '\n3\n'; } >fifo
    }
    make_kinds
    rows_of() { case $1 in past_keep_limit | fifo) echo '3 2' ;; *) echo '1 300' ;; esac; }
    # The floor, to 8 KiB: the least limit at which neither the loader refuses the program
    # (127) nor its start-up, before any of its own code, dies of the limit (SIGSEGV, 139), as
    # a fully static program's does.
    cp plain liczby.txt
    low=0 high=$((256 * 1024 * 1024))
    while [ $((high - low)) -gt 8192 ]; do
      middle=$(((low + high) / 2 / 8192 * 8192))
      prlimit --as=$middle "$program" </dev/null >/dev/null 2>&1
      case $? in
        127 | 139) low=$middle ;;
        *) high=$middle ;;
      esac
    done
    [ "$low" -ge 131072 ] || low=131072
    failed=0
    for kind in plain utf8_mark utf16le utf16be utf32le past_keep_limit fifo; do
      # shellcheck disable=SC2046
      report $(rows_of "$kind") >rows
      lowest_message=
      # 8 KiB steps over the first MiB above the floor, where the start-up and the first
      # buffers take their memory, then 64 KiB steps.
      for ((limit = low - 65536; ; limit += limit < low + 1048576 ? 8192 : 65536)); do
        rm -f liczby.txt
        if [ "$kind" = fifo ]; then
          mkfifo liczby.txt
          cat fifo >liczby.txt 2>/dev/null & writer=$!
        else
          cp "$kind" liczby.txt
        fi
        prlimit --as=$limit "$program" </dev/null >out 2>err 3>&-
        status=$?
        [ "$kind" = fifo ] && stop_writer
        if [ "$status" = 0 ] && cmp -s rows out && [ ! -s err ]; then
          echo "$kind: the message from $lowest_message, the rows from $limit"
          break
        fi
        if [ "$status" = 1 ] && [ "$(cat out)" = "$out_of_memory" ] && [ ! -s err ]; then
          lowest_message=${lowest_message:-$limit}
          continue
        fi
        [ "$status" = 127 ] && [ -z "$lowest_message" ] && continue
        # A run that died: did the program's own code run? The first thing that main does is
        # to ignore SIGPIPE.
        [ "$kind" = fifo ] && { cat fifo >liczby.txt 2>/dev/null & writer=$!; }
        strace -o trace -e trace=rt_sigaction prlimit --as=$limit "$program" </dev/null >/dev/null 2>&1
        [ "$kind" = fifo ] && stop_writer
        if grep -q 'SIGPIPE, {sa_handler=SIG_IGN' trace; then
          echo "$kind, limit $limit: status $status, output and errors:"
          od -c out | head -n 5; head -c 300 err; echo
          failed=1
        fi
        [ "$limit" -lt $((64 * 1024 * 1024)) ] || { echo "$kind: no rows within 64 MiB"; failed=1; break; }
      done
    done
    exit "$failed" ;;
  the_path_each_input_takes)
    require strace strace
    # A regular file of bytes or UTF-8 is seen in place: mapped, and read only for its first
    # four bytes, where a mark may stand. Every other input is read: converted text, a FIFO, a
    # device, and a file that fstat calls empty but that has bytes, as those of /proc.
    numbers 1 1000 $'\n' >plain
    { printf '\xEF\xBB\xBF'; cat plain; } >utf8_mark
    encoded UTF-16LE "$(cat plain)" >utf16le
    # What the trace shows of the file: "mapped" or "read", and "with reads" for a read of
    # more than four bytes.
    path_taken() {
      awk '
        /^openat\(.*"liczby.txt"/ { file = $NF; next }
        file == "" { next }
        /^mmap\(/ { split($0, argument, ", "); if (argument[5] == file) mapped = 1 }
        /^read\(/ { split($0, call, /[(,)]/); if (call[2] + 0 == file + 0 && $NF + 0 > 4) reads = 1 }
        END { print (mapped ? "mapped" : "read") (reads ? " with reads" : "") }' trace
    }
    failed=0
    for kind in plain utf8_mark utf16le fifo proc device; do
      rm -f liczby.txt
      want_path='read with reads' rows='1 1000'
      case $kind in
        plain | utf8_mark) cp "$kind" liczby.txt; want_path=mapped ;;
        utf16le) cp utf16le liczby.txt ;;
        fifo) mkfifo liczby.txt; cat plain >liczby.txt 2>/dev/null & writer=$! ;;
        # The program's own command line: its path, one token that ends with a NUL byte.
        proc) ln -s /proc/self/cmdline liczby.txt; rows='1 1' ;;
        device) ln -s /dev/null liczby.txt; want_path=read rows= ;;
      esac
      strace -o trace -e trace=openat,read,mmap "$program" </dev/null >out 2>err
      status=$?
      stop_writer
      if [ -n "$rows" ]; then
        # shellcheck disable=SC2086
        report $rows >want
      else
        say "$no_number" >want
      fi
      path=$(path_taken)
      if [ "$path" != "$want_path" ] || ! cmp -s want out || [ -s err ]; then
        echo "$kind: took the path \"$path\", not \"$want_path\"; status $status, output:"
        od -c out | head -n 4
        failed=1
      fi
    done
    exit "$failed" ;;
  file_shrunk_while_seen_in_place)
    require gdb gdb
    require truncate coreutils
    # The file shrinks under the mapping after three blocks of the scan: the pages past its new
    # end cannot be read, and an access to them raises SIGBUS. The program must say that it
    # could not read the file, with status 1, and not die of the signal.
    # 600 rows of 4000 digits: ten blocks of 256 KiB.
    digits=$(printf '7%.0s' $(seq 4000))
    for _ in $(seq 600); do printf '%s\n' "$digits"; done >liczby.txt
    cat >commands <<'GDB'
set pagination off
set confirm off
handle SIGBUS nostop noprint pass
break extreme_rows::mapped_text::next_block
ignore 1 3
commands
  silent
  shell truncate -s 100 liczby.txt
  continue
end
run </dev/null >out 2>err
GDB
    gdb -q -batch -nx -x commands "$program" >log 2>&1
    grep -q 'Breakpoint 1 at' log || { echo "no breakpoint was set:"; cat log; exit 1; }
    [ "$(stat -c %s liczby.txt)" = 100 ] || { echo "the file was not truncated:"; cat log; exit 1; }
    status=$(sed -n 's/.*exited with code \([0-9]*\).*/\1/p' log)
    grep -q 'exited normally' log && status=0
    status=$((10#${status:-255}))
    [ "$status" = 255 ] && { echo "the program did not exit:"; cat log; }
    expect 1 say "$cannot_read" ;;
  mapped_in_windows_under_an_address_space_limit)
    require prlimit util-linux
    require truncate coreutils
    # Two tokens of 200 MiB, NUL bytes but for their last ones, in a sparse file: within 160
    # MiB of address space the file cannot be mapped whole, and is seen through windows, the
    # second token compared with the first through a window of its own.
    length=$((200 * 1024 * 1024))
    truncate -s $((2 * length + 2)) liczby.txt || skip "the file system has no room"
    put() { printf "$2" | dd of=liczby.txt bs=1 seek="$1" conv=notrunc status=none; }
    put $((length - 1)) 'x\n'
    put $((2 * length)) 'y\n'
    emulator=(prlimit --as=$((160 * 1024 * 1024)) "${emulator[@]}")
    run; expect 0 report 1 2 ;;
  token_longer_than_4_gib)
    require truncate coreutils
    # A sparse file: "77", then one token of 2^32 + 1 NUL bytes, which a 32-bit length would
    # take for 1 byte, and so for the smallest.
    input '77\n'
    truncate -s $((3 + 4294967296 + 1)) liczby.txt || skip "the file system has no room"
    run; expect 0 report 1 2 ;;
  *)
    echo "no case named $name"
    exit 2 ;;
esac
