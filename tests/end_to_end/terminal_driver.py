# Drives a program at a pseudo-terminal for end_to_end/terminal.sh: runs bash with
# E2E_PRELUDE, then E2E_COMMAND, and types the keys of E2E_FIRST one at a time, then after a
# pause those of E2E_REST (both in hex). Writes what the terminal showed, without CRs.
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
