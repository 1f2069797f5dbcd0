# End-to-end cases that read liczby.txt from a FIFO, fed by a writer in the background as the
# program reads: sourced by end_to_end.sh, which runs the function of the case's name.

utf16_from_a_fifo() {
  encoded UTF-16LE "$(numbers 1 300 ' ') 0\r\n$(numbers 500 1500 $'\r\n')" >bytes
  mkfifo liczby.txt
  cat bytes >liczby.txt & writer=$!
  run; expect 0 report 301 1000
}

fifo() {
  mkfifo liczby.txt
  { numbers 1 300 ' '; printf '0\n'; numbers 500 1500 $'\n'; } >bytes
  cat bytes >liczby.txt & writer=$!
  run; expect 0 report 301 1000
}

# The writer holds the FIFO open after the last row: the program must not wait for its end.
fifo_kept_open_after_the_last_row() {
  require timeout coreutils
  mkfifo liczby.txt
  { numbers 1 1000 $'\n'; exec sleep 60; } >liczby.txt & writer=$!
  emulator=(timeout 20 "${emulator[@]}")
  run; expect 0 report 1 1000
}

# Converted text too: the decoder hands out what it has before it waits for more.
converted_fifo_kept_open_after_the_last_row() {
  require timeout coreutils
  emulator=(timeout 20 "${emulator[@]}")
  local encoding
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
  expect 0 report 1 1000
}
