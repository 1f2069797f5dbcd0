# End-to-end cases in which liczby.txt changes while the program reads it: a debugger stops
# the program at a chosen point and changes the file there. Sourced by end_to_end.sh, which
# runs the function of the case's name.

# Runs the program under gdb with the commands in the file `commands`, and sets status to the
# program's exit status (255 when it did not exit).
run_under_gdb() {
  gdb -q -batch -nx -x commands "$program" >log 2>&1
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
  run_under_gdb
  expect 1 say "$cannot_read"
}

file_shrunk_while_seen_in_place() {
  require gdb gdb
  require truncate coreutils
  # The file shrinks under the mapping after three blocks of the scan: the pages past its new
  # end cannot be read, and an access to them raises SIGBUS. The program must say that it
  # could not read the file, with status 1, and not die of the signal.
  # 600 rows of 4000 digits: ten blocks of 256 KiB.
  local digits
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
  run_under_gdb
  [ "$(stat -c %s liczby.txt)" = 100 ] || { echo "the file was not truncated:"; cat log; exit 1; }
  [ "$status" = 255 ] && { echo "the program did not exit:"; cat log; }
  expect 1 say "$cannot_read"
}
