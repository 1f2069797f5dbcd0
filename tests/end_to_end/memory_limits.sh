# End-to-end cases under a limit of address space: at any limit the program must give the
# rows, or the out-of-memory message with status 1, and never die once its own code runs.
# Sourced by end_to_end.sh, which runs the function of the case's name.

out_of_memory() {
  mkfifo liczby.txt
  # A token of 512 MB of NUL bytes cannot be held within 256 MiB of address space.
  { printf '5\n'; head -c 512000000 /dev/zero; } >liczby.txt 2>/dev/null & writer=$!
  emulator=(bash -c 'ulimit -v 262144 && exec "$@"' limit "${emulator[@]}")
  run; expect 1 say "$out_of_memory"
}

# The inputs of the sweep below, a file each, and the rows of each.
sweep_kinds='plain utf8_mark utf16le utf16be utf32le past_keep_limit fifo'
make_sweep_kinds() {
  numbers 1 300 $'\n' >plain
  { printf '\xEF\xBB\xBF'; cat plain; } >utf8_mark
  encoded UTF-16LE "$(cat plain)" >utf16le
  encoded UTF-16BE "$(cat plain)" >utf16be
  encoded UTF-32LE "$(cat plain)" >utf32le
  # Longer than an extreme keeps (16 MiB): the rest is read again by offset.
  { printf '5\n'; head -c 17000000 /dev/zero | tr '\0' 7; printf '\n3\n'; } >past_keep_limit
  # Read from a FIFO, and so held whole.
  { printf '5\n'; head -c 1000000 /dev/zero | tr '\0' 7; printf '\n3\n'; } >fifo
}
rows_of() { case $1 in past_keep_limit | fifo) echo '3 2' ;; *) echo '1 300' ;; esac; }

# Puts the input of kind $1 in liczby.txt: a FIFO fed in the background for the kind fifo.
place_kind() {
  rm -f liczby.txt
  if [ "$1" = fifo ]; then
    mkfifo liczby.txt
    cat fifo >liczby.txt 2>/dev/null & writer=$!
  else
    cp "$1" liczby.txt
  fi
}

# The floor, to 8 KiB: the least limit at which neither the loader refuses the program (127)
# nor its start-up, before any of its own code, dies of the limit (SIGSEGV, 139), as a fully
# static program's does. Never below 128 KiB.
loader_floor() {
  local low=0 high=$((256 * 1024 * 1024)) middle
  cp plain liczby.txt
  while [ $((high - low)) -gt 8192 ]; do
    middle=$(((low + high) / 2 / 8192 * 8192))
    prlimit --as=$middle "$program" </dev/null >/dev/null 2>&1
    case $? in
      127 | 139) low=$middle ;;
      *) high=$middle ;;
    esac
  done
  [ "$low" -ge 131072 ] || low=131072
  echo "$low"
}

# Whether the program's own code ran under the limit $2 on kind $1: the first thing that main
# does is to ignore SIGPIPE.
is_main_reached() {
  place_kind "$1"
  strace -o trace -e trace=rt_sigaction prlimit --as="$2" "$program" </dev/null >/dev/null 2>&1
  stop_writer
  grep -q 'SIGPIPE, {sa_handler=SIG_IGN' trace
}

# Address-space limits in steps of 8 KiB, from below the least that the loader needs to the
# first that gives the rows. Each run must give the rows, or the out-of-memory message alone
# with status 1, or end before the program's own code ran: the loader's refusal (127), or the
# C runtime dying as it starts, which never reaches main's first call.
out_of_memory_at_every_limit() {
  require prlimit util-linux
  require strace strace
  make_sweep_kinds
  local low kind limit lowest_message failed=0
  low=$(loader_floor)
  for kind in $sweep_kinds; do
    # shellcheck disable=SC2046
    report $(rows_of "$kind") >rows
    lowest_message=
    # 8 KiB steps over the first MiB above the floor, where the start-up and the first
    # buffers take their memory, then 64 KiB steps.
    for ((limit = low - 65536; ; limit += limit < low + 1048576 ? 8192 : 65536)); do
      place_kind "$kind"
      prlimit --as=$limit "$program" </dev/null >out 2>err 3>&-
      status=$?
      stop_writer
      if [ "$status" = 0 ] && cmp -s rows out && [ ! -s err ]; then
        echo "$kind: the message from $lowest_message, the rows from $limit"
        break
      fi
      if [ "$status" = 1 ] && [ "$(cat out)" = "$out_of_memory" ] && [ ! -s err ]; then
        lowest_message=${lowest_message:-$limit}
        continue
      fi
      [ "$status" = 127 ] && [ -z "$lowest_message" ] && continue
      if is_main_reached "$kind" "$limit"; then
        echo "$kind, limit $limit: status $status, output and errors:"
        od -c out | head -n 5; head -c 300 err; echo
        failed=1
      fi
      [ "$limit" -lt $((64 * 1024 * 1024)) ] || { echo "$kind: no rows within 64 MiB"; failed=1; break; }
    done
  done
  exit "$failed"
}

read_where_the_address_space_cannot_hold_it() {
  require prlimit util-linux
  in_large_pages
  # Two tokens of 100 MiB in large pages, which would be seen in place: within 160 MiB of
  # address space the file cannot be mapped whole, and is read instead.
  local length=$((100 * 1024 * 1024))
  { head -c $((length - 1)) /dev/zero | tr '\0' 7; printf 'x\n'; head -c $((length - 1)) /dev/zero | tr '\0' 7; printf 'y\n'; } >liczby.txt
  emulator+=(prlimit --as=$((160 * 1024 * 1024)))
  run; expect 0 report 1 2
}
