# End-to-end cases at a pseudo-terminal, as a user types at a console: the program must wait
# for Enter and take the whole typed line, so that the shell after it reads nothing. Sourced
# by end_to_end.sh, which runs the function of the case's name.

# Runs the program at a pseudo-terminal, after the shell command $1 (such as stty), with the
# keys given in hex: $2 typed first, a key at a time (in raw mode each is a read of its own),
# then after a pause in which the program must still be waiting, $3. The keys are sent only
# once the terminal is set up; the program must end within 20 s, with status 0, and take
# everything typed, so that the shell after it reads nothing. Leaves standard output in out.
at_terminal() {
  require python3 python3
  input '5\n12\n'
  E2E_PRELUDE=${1:-:} E2E_FIRST="$2" E2E_REST="$3" \
    E2E_COMMAND="$(printf '%q ' "${emulator[@]}" "$program") >out 2>err" \
    python3 "$here/end_to_end/terminal_driver.py" >left
  grep -q '^ended before the last key$' left && { echo "the program did not wait for Enter:"; cat left; exit 1; }
  grep -q '^status:0$' left || { echo "the program did not end with status 0:"; cat left; exit 1; }
  grep -q '^left:end$' left || { echo "what was typed was not all taken:"; cat left; exit 1; }
  status=0
}

# At a terminal, "abc" and Enter are one line: the program takes all of it, so that the shell
# after it reads nothing (a single byte taken would leave "bc" to be run).
stdin_terminal_takes_the_typed_line() {
  at_terminal '' 616263 0a; expect 0 report 1 2
}

# In raw mode Enter gives a carriage return and no line feed.
stdin_terminal_in_raw_mode_ends_at_enter() {
  at_terminal 'stty raw -echo' 616263 0d; expect 0 report 1 2
}

# Ctrl-D on an empty line: the read returns nothing, and a terminal would block on the next.
stdin_terminal_ends_at_the_end_of_input() {
  at_terminal '' '' 04; expect 0 report 1 2
}
