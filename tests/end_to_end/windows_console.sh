# End-to-end cases of the Windows program in a console window of its own, as a double-click
# gives it: Wine's console on a virtual display, driven by xdotool. Sourced by end_to_end.sh,
# which runs the function of the case's name.

# The tools of both cases. Wine's server outlives its last program for a while, bound to the
# display it had: each side of a case waits for it to end, so that the window gets this
# display and later cases none.
require_console() {
  require xvfb-run xvfb
  require xdotool xdotool
  require wineconsole wine
  require wineserver wine
}

console_window_of_its_own_waits_after_a_failure() {
  require_console
  # The window must stay, with the message, until Enter is pressed.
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
  exit 0
}

# At a console the wait takes the whole line typed up to Enter: "abc" and Enter must leave
# nothing for whoever reads after the program, here the batch file's set /p, where cmd.exe at
# its prompt would run "bc". A second Enter ends set /p when nothing was left.
console_takes_the_whole_typed_line() {
  require_console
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
  exit 0
}
