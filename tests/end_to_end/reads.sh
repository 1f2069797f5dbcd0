# End-to-end cases of what the program reads, and how: what it leaves unread of its standard
# input after a report or a failure, and whether liczby.txt is mapped or read. Sourced by
# end_to_end.sh, which runs the function of the case's name.

# Standard input shares one open file with the shell here, so what the program took from it
# is missing from what the shell reads after it: nothing after a failure, and after a report
# exactly one byte.
stdin_read_only_after_a_report() {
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
  expect 0 report 1 2
}

# From a pipe, which cannot be read back, the program takes the one byte of its wait.
stdin_pipe_keeps_all_but_one_byte() {
  input '5\n12\n'
  printf 'abc\ndef\n' | { run '>out 2>err'; echo "$status" >code; cat >left; }
  status=$(cat code)
  printf 'bc\ndef\n' >want_left
  cmp -s want_left left || { echo "the pipe was not left with all but its first byte:"; od -c left; exit 1; }
  expect 0 report 1 2
}

# What the strace output in `trace` shows of liczby.txt, $1 bytes long: "mapped", with " whole"
# where the mapping is of all of it, where it was mapped and not read past its first four bytes
# (where a mark may stand); else "read", with " after a look" where it was mapped to look at its
# pages first, and " with reads" for a read of more than four bytes.
path_taken() {
  awk -v size="$1" '
    /^openat\(.*"liczby.txt"/ { file = $NF; next }
    file == "" { next }
    /^mmap\(/ { split($0, argument, ", "); if (argument[5] == file) { mapped = 1; whole = argument[2] == size } }
    /^(read|pread64)\(/ { split($0, call, /[(,)]/); if (call[2] + 0 == file + 0 && $NF + 0 > 4) reads = 1 }
    END {
      if (mapped && !reads) print "mapped" (whole ? " whole" : "")
      else print "read" (mapped ? " after a look" : "") (reads ? " with reads" : "")
    }' trace
}

# A regular file of bytes or UTF-8 that is cached is seen in place: mapped whole, and read only
# for its first four bytes, where a mark may stand; from 16 MiB on only where its pages are
# cached large: one just written, cached in small pages, is read after a look at its pages; one
# not cached at all is seen in place where the system reads it in in large pages, and read
# after a look where it does not; one cached small in its first large page alone, as a file read
# back from the disk is, is seen in place, and one cached small after it is read. Every other
# input is read: one with holes, which a mapping would fill on tmpfs, converted text, a FIFO, a
# device, and a file that fstat calls empty but that has bytes, as those of /proc. A kind that
# needs large pages first checks, in the run's own mount, that its file got them: a machine
# with no free large page at that moment gives small ones, and the kind is tried again, then
# left out and named.
the_path_each_input_takes() {
  require strace strace
  require python3 python3
  local plain_emulator=("${emulator[@]}")
  in_large_pages
  local large=("${mounted[@]}")
  # On a tmpfs, liczby.txt made of `large` in two layers: its first MiB cached in pages as the
  # mount's option first given makes them, the rest as the second makes them.
  cat >layers <<'LAYERS'
set -eu
mount -o "remount,huge=$1" "$PWD"
head -c 1048576 large >liczby.txt
mount -o "remount,huge=$2" "$PWD"
tail -c +1048577 large >>liczby.txt
shift 2
exec "$@"
LAYERS
  local layered=(sh "$here/end_to_end/mounted.sh" tmpfs "huge=never,size=4g,mode=0755" sh layers)
  numbers 1 1000 $'\n' >plain
  { printf '\xEF\xBB\xBF'; cat plain; } >utf8_mark
  encoded UTF-16LE "$(cat plain)" >utf16le
  # Past the size (16 MiB) from which a file may be seen in place: rows past 1000 fill it.
  { cat plain; yes 5 | head -c 20000000; } >large
  { printf '\xEF\xBB\xBF'; cat large; } >large_utf8_mark
  cp plain large_sparse && truncate -s 20000000 large_sparse
  local kind want_path want_pages rows path pages attempt failed=0 left_out=()
  local -a prefix
  for kind in plain utf8_mark large large_utf8_mark large_sparse large_written large_cold \
    large_small_first large_small_after utf16le fifo proc device; do
    want_path='read with reads' want_pages= rows='1 1000' prefix=()
    case $kind in
      plain | utf8_mark) want_path='mapped whole' ;;
      large_written) want_path='read after a look with reads' ;;
      large | large_utf8_mark) want_path='mapped whole' want_pages='^L+$' prefix=("${large[@]}") ;;
      large_sparse) prefix=("${large[@]}") ;;
      large_small_first) want_path='mapped whole' want_pages='^.L+$' prefix=("${layered[@]}" never always) ;;
      large_small_after) want_path='read after a look with reads' want_pages='^.s+$' prefix=("${layered[@]}" always never) ;;
      # The program's own command line: its path, one token that ends with a NUL byte.
      proc) rows='1 1' ;;
      device) want_path=read rows= ;;
    esac
    for attempt in 1 2 3; do
      rm -f liczby.txt pages
      case $kind in
        plain | utf8_mark | utf16le | large | large_utf8_mark) cp "$kind" liczby.txt ;;
        large_written) cp large liczby.txt ;;
        large_sparse) cp --sparse=always "$kind" liczby.txt ;;
        # Not cached: its pages dropped, where the file system lets them go. Seen in place where
        # the system reads it in in large pages.
        large_cold)
          cp large liczby.txt; sync liczby.txt; dd if=liczby.txt iflag=nocache count=0 status=none
          want_path='read after a look with reads'
          python3 "$here/end_to_end/page_sizes.py" --read-in-large liczby.txt && want_path='mapped whole'
          ;;
        fifo) mkfifo liczby.txt; cat plain >liczby.txt 2>/dev/null & writer=$! ;;
        proc) ln -s /proc/self/cmdline liczby.txt ;;
        device) ln -s /dev/null liczby.txt ;;
      esac
      local check=()
      [ -z "$want_pages" ] || check=(python3 "$here/end_to_end/page_sizes.py" liczby.txt /dev/fd/6 --)
      # The trace goes to descriptor 3, which a run in a namespace of its own keeps.
      "${prefix[@]}" "${check[@]}" "${plain_emulator[@]}" strace -o /dev/fd/3 -e trace=openat,read,pread64,mmap \
        "$program" </dev/null >out 2>err 3>trace 6>pages
      status=$?
      stop_writer
      pages=$(cat pages)
      [ -z "$want_pages" ] || [[ $pages =~ $want_pages ]] && break
      sleep 1
    done
    if [ -n "$want_pages" ] && ! [[ $pages =~ $want_pages ]]; then
      left_out+=("$kind (its pages: ${pages:-none told})")
      continue
    fi
    if [ -n "$rows" ]; then
      # shellcheck disable=SC2086
      report $rows >want
    else
      say "$no_number" >want
    fi
    path=$(path_taken "$(stat -L -c %s liczby.txt 2>/dev/null || stat -c %s large)")
    if [ "$path" != "$want_path" ] || ! cmp -s want out || [ -s err ]; then
      echo "$kind: took the path \"$path\", not \"$want_path\"; status $status, output:"
      od -c out | head -n 4
      failed=1
    fi
  done
  [ ${#left_out[@]} = 0 ] ||
    echo "left out, as the system gave no large pages three times: ${left_out[*]}"
  [ "$failed" = 0 ] && [ ${#left_out[@]} -ge 4 ] && skip "no large page to be had for any kind that needs one"
  exit "$failed"
}

# A file with holes on a tmpfs that keeps its files in large pages and has little room left:
# reading it must leave the tmpfs as it was and give the file's rows. Seen in place, each hole
# that the scan reaches would take a page of the tmpfs for good, until none is left, and the
# intact file would give the read-problem message. The file: 16 regions of 2 MiB, every other
# one, from the first, 7s ending in a digit and a line end, and the rest holes; the first token
# is the first region, the next seven each a hole and the region after it, rising, and the last
# the last hole, of NUL bytes. The regions that are not holes are those that a check of the
# file's pages looks at, so that only the holes tell that the file must be read. Once more with 16 MiB
# reserved past its end (fallocate --keep-size), which gives it as many blocks as its size: the
# file itself must be asked where its holes are.
sparse_file_on_a_full_tmpfs() {
  require truncate coreutils
  require fallocate util-linux
  local program_emulator=("${emulator[@]}")
  in_large_pages 36m
  cat >make <<'MAKE'
region=$((2 * 1024 * 1024))
truncate -s $((16 * region)) liczby.txt
for i in 0 1 2 3 4 5 6 7; do
  { head -c $((region - 2)) /dev/zero | tr '\0' 7; printf '%d\n' "$i"; } |
    dd of=liczby.txt bs=64k seek=$((2 * i * region)) oflag=seek_bytes conv=notrunc status=none
done
[ "$1" = plain ] || fallocate --keep-size -o $((16 * region)) -l $((8 * region)) liczby.txt
shift
used() { df --output=used . | tail -n 1; }
before=$(used)
"$@" </dev/null >&4 2>&5
status=$?
echo "$status $before $(used) $(stat -c %b liczby.txt)" >&3
MAKE
  local kind before after blocks
  for kind in plain reserved; do
    "${mounted[@]}" sh make "$kind" "${program_emulator[@]}" "$program" 3>side 4>out 5>err
    read -r status before after blocks <side
    [ "$before" = "$after" ] ||
      { echo "$kind: the tmpfs held $before KiB before the run and $after after it"; exit 1; }
    [ "$kind" = plain ] || [ "$blocks" -ge 65536 ] ||
      { echo "reserved: the file has only $blocks blocks, fewer than its size"; exit 1; }
    report 1 8 >want
    cmp -s want out && [ "$status" = 0 ] && [ ! -s err ] ||
      { echo "$kind: status $status, output:"; od -c out | head -n 4; exit 1; }
  done
  expect 0 report 1 8
}

# A file whose reads fail past a point after its 1000th number, as on a failing disk or a FUSE
# daemon that fails a request whole: the block that reaches that point is read again in less,
# so that every byte before it is read, and the rows are given. The file system reads each
# file directly, so that each read reaches it as the program asks it; 1000 rows of 20 digits
# end at byte 21000, and reads fail from 24576 on.
read_failing_past_the_last_row() {
  FIXED_TIMES_FS_FAIL_PAST=24576 mount_fixed_times_fs 10
  local i
  for ((i = 1; i <= 2000; i++)); do printf '%020d\n' "$((i * 7919 % 1000 + 1000))"; done >mnt/liczby.txt
  head -c 21000 mnt/liczby.txt >rows 2>/dev/null || { echo "the rows before the failure cannot be read"; exit 1; }
  (cd mnt && "$program" </dev/null >../out 2>../err)
  status=$?
  # The reference: the same rows from a file that reads whole.
  cp rows liczby.txt
  "$program" </dev/null >want.out
  cmp -s want.out out || { echo "not the rows of the first 1000"; od -c out | head -n 4; exit 1; }
  expect 0 cat want.out
}
