# End-to-end cases in which liczby.txt changes while the program reads it: a debugger stops
# the program at a chosen point and changes the file there. Sourced by end_to_end.sh, which
# runs the function of the case's name.

# Runs the program under gdb with the commands in the file `commands`, and sets status to the
# program's exit status (255 when it did not exit). The program's standard output and error
# are descriptors 4 and 5 (`run >&4 2>&5`), and 3 is the file `side` for the commands' own
# notes, so that all three outlast a run in a namespace of its own.
run_under_gdb() {
  "${emulator[@]}" gdb -q -batch -nx -x commands "$program" >log 2>&1 3>side 4>out 5>err
  grep -q 'Breakpoint 1 at' log || { echo "no breakpoint was set:"; cat log; exit 1; }
  status=$(sed -n 's/.*exited with code \([0-9]*\).*/\1/p' log)
  grep -q 'exited normally' log && status=0
  status=$((10#${status:-255}))
}

file_changed_while_read() {
  require gdb gdb
  input '5\n12\n7\n'
  # The debugger stops the program where it checks that the file is as it was opened, and
  # the file grows there: the program must say that it could not read it, not give rows.
  # This file is read in one block, so the check is the one at the end of the scan.
  cat >commands <<'GDB'
set pagination off
set confirm off
break extreme_rows::file_input::is_unchanged
commands
  silent
  shell printf '99\n' >>liczby.txt
  continue
end
run </dev/null >&4 2>&5
GDB
  run_under_gdb
  expect 1 say "$cannot_read"
}

# The file shrinks under the program while it sees the file in place; "$@" is a command that the
# debugger runs under.
shrink_while_seen_in_place() {
  require gdb gdb
  require truncate coreutils
  emulator+=("$@")
  # The file shrinks under the mapping after three blocks of the scan: the pages past its new
  # end cannot be read, and an access to them raises SIGBUS. The program must say that it
  # could not read the file, with status 1, and not die of the signal. The file is seen in
  # place in pages of any size, as it is short (below 16 MiB) and cached, just written: 500
  # rows of 30000 digits, 58 blocks of 256 KiB.
  local digits
  digits=$(printf '7%.0s' $(seq 30000))
  for _ in $(seq 500); do printf '%s\n' "$digits"; done >liczby.txt
  # The size after the truncation goes to the side file, which the run's namespace leaves.
  cat >commands <<'GDB'
set pagination off
set confirm off
handle SIGBUS nostop noprint pass
break extreme_rows::mapped_source::next_block
ignore 1 3
commands
  silent
  shell truncate -s 100 liczby.txt && stat -c %s liczby.txt >&3
  continue
end
run </dev/null >&4 2>&5
GDB
  run_under_gdb
  [ "$(head -n 1 side)" = 100 ] ||
    { echo "the file was not truncated (it was not seen in place):"; cat log; exit 1; }
  [ "$status" = 255 ] && { echo "the program did not exit:"; cat log; }
  expect 1 say "$cannot_read"
}

file_shrunk_while_seen_in_place() { shrink_while_seen_in_place; }

# Started with SIGBUS blocked, as a child of a thread that blocks every signal is, or of
# posix_spawn without a mask of its own: a blocked SIGBUS at a fault would be delivered to its
# default action. The debugger passes the mask that it was started with on to the program.
file_shrunk_with_sigbus_blocked() {
  require python3 python3
  shrink_while_seen_in_place python3 -c '
import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGBUS})
os.execvp(sys.argv[1], sys.argv[1:])'
}

# A same-size rewrite while the program reads, on ramfs, which stamps a change at the clock's
# tick: made within the tick of the write before the open, it moves no time at all, and only
# the watch on the file sees it. Every try must give the read-problem message, the blind ones
# (whose times did not move) above all, but for a late one, whose rewrite came after the
# program had closed the file; some tries must be blind.
same_size_rewrite_with_coarse_times() {
  require python3 python3
  on_file_system ramfs mode=0755
  # 1000 rows of 32 KiB, alike but for their last digits, read in many blocks.
  local row i
  row=$(head -c 32760 /dev/zero | tr '\0' 7)
  for ((i = 0; i < 1000; i++)); do printf '%s%07d\n' "$row" $((i * 7919 % 10000000)); done >liczby.txt
  "${emulator[@]}" python3 "$here/end_to_end/rewrite_driver.py" "$program" 30 >tries 2>&1
  local blind failed=0
  blind=$(grep -c '^blind ' tries)
  if grep -v '^late ' tries | grep -qv ' 1 message '; then
    echo "a rewrite during the read gave rows, or no message:"
    grep -v '^late ' tries | grep -v ' 1 message ' 
    failed=1
  fi
  [ "$blind" -gt 0 ] || { echo "no rewrite left the times as they were:"; cat tries; failed=1; }
  exit "$failed"
}

# A rewrite of the same size through a FUSE file system whose daemon keeps its files' times
# fixed, 10 s behind the clock, so that the file looks changed long before the open: no time
# moves, and only the watch that every file on FUSE has sees the rewrite. Made after the first
# block of the scan, it leaves rows of neither version (row 1, the first of the ties, and row
# 100); the program must say that it could not read the file. On both paths: bytes seen in
# place, and UTF-16 read.
rewrite_on_fuse_with_fixed_times() {
  require gdb gdb
  require iconv libc-bin
  mount_fixed_times_fs 10
  local five six four kind row_bytes offset encode
  five=$(printf '5%.0s' $(seq 600)) six=$(printf '6%.0s' $(seq 600)) four=$(printf '4%.0s' $(seq 600))
  for kind in in_place utf16le; do
    # Version A: the largest in row 100, the smallest in row 900; version B the other way.
    local i
    for ((i = 1; i <= 1000; i++)); do
      case $i in 100) echo "$six" ;; 900) echo "$four" ;; *) echo "$five" ;; esac
    done >a.txt
    row_bytes=601 offset=0 encode=cat
    if [ "$kind" = utf16le ]; then
      { printf '\xEF\xBB\xBF'; cat a.txt; } | iconv -f UTF-8 -t UTF-16LE >mnt/liczby.txt
      row_bytes=1202 offset=2 encode="iconv -f UTF-8 -t UTF-16LE"
    else
      cat a.txt >mnt/liczby.txt
    fi
    # Read once, so that the page cache holds it, as a file seen in place needs.
    cat mnt/liczby.txt >/dev/null
    rm -f rewritten
    cat >rewrite <<REWRITE
[ -e rewritten ] && exit 0
printf '%s' "$four" | $encode | dd of=mnt/liczby.txt bs=1 seek=$((offset + 99 * row_bytes)) conv=notrunc status=none
printf '%s' "$six" | $encode | dd of=mnt/liczby.txt bs=1 seek=$((offset + 899 * row_bytes)) conv=notrunc status=none
touch rewritten
REWRITE
    local source=mapped_source
    [ "$kind" = utf16le ] && source=read_source
    cat >commands <<GDB
set pagination off
set confirm off
set cwd mnt
break extreme_rows::$source::next_block
ignore 1 1
commands
  silent
  shell sh rewrite
  continue
end
run </dev/null >&4 2>&5
GDB
    run_under_gdb
    [ -e rewritten ] || { echo "$kind: the file was not rewritten during the scan:"; cat log; exit 1; }
    say "$cannot_read" >want
    if [ "$status" != 1 ] || ! cmp -s want out || [ -s err ]; then
      echo "$kind: status $status, output:"
      od -c out | head -n 4
      exit 1
    fi
    rm -f mnt/liczby.txt
  done
  expect 1 say "$cannot_read"
}

# Where no watch can be had (here: a limit of four descriptors, which the file takes the last
# of), a file changed lately is waited out before it is read: on a FUSE file system whose
# times are whole seconds, a second before the mount, the step is 2 s. One whose times lie ahead of the clock
# cannot be waited out, and one changed long before needs no wait: all three give their rows.
# One whose times move at every look never rests: it is taken after a few steps, and the check
# at the end finds it changed.
no_watch_to_be_had() {
  require prlimit util-linux
  # The program in mnt with four descriptors, every other one closed.
  run_in_mnt() {
    (cd mnt && prlimit --nofile=4 "$program" </dev/null >../out 2>../err 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-)
    status=$?
  }
  local seconds
  for seconds in 1 -60 60; do
    FIXED_TIMES_FS_WHOLE_SECONDS=1 mount_fixed_times_fs "$seconds"
    numbers 1 1000 $'\n' >mnt/liczby.txt
    run_in_mnt
    report 1 1000 >want
    cmp -s want out && [ "$status" = 0 ] && [ ! -s err ] ||
      { echo "times $seconds s behind: status $status, output:"; od -c out | head -n 4; exit 1; }
    rm -f mnt/liczby.txt
    unmount_fuse
  done
  FIXED_TIMES_FS_MOVING=1 mount_fixed_times_fs 0
  numbers 1 1000 $'\n' >mnt/liczby.txt
  run_in_mnt
  expect 1 say "$cannot_read"
}
