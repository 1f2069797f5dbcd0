#!/usr/bin/env python3
"""Rewrites liczby.txt in the current directory while a program reads it, a byte each time,
the same size, within the clock tick of a write made just before the program opened it: where
a file system stamps changes at the tick, such a rewrite leaves the file's size and times as
they were, and only a watch on the file can see it.

usage: rewrite_driver.py PROGRAM TRIES

It makes TRIES tries, and goes on, up to ten times as many, until one is blind.

Starting a process takes longer than a tick, and longer still on a busy machine, so the write
before the open is made as late in the program's start as the tries so far show that it can
be: sooner after a try in which the open came first, later after one in which the two writes
fell in different ticks; and at once where the open comes sooner. The rewrite is made once the program has read the file's first bytes (inotify's
IN_ACCESS), so that its watch is set by then. For each try it prints a line: "blind" where the
write came before the program's open and the file's size, time of modification and time of
change after the rewrite are those after that write; "late" where the program read nothing of
the file after the rewrite (no IN_ACCESS after it), so that its scan may have ended before it
and its rows may be right; else "seen"; then the program's exit
status, "message" where it wrote the read-problem message, else "rows", and the time between
the two writes.
"""
import ctypes
import os
import select
import struct
import sys
import time

IN_ACCESS = 0x1
IN_MODIFY = 0x2
IN_OPEN = 0x20
IN_NONBLOCK = 0o4000
MESSAGE = b'Problem z odczytem pliku "liczby.txt"'


def version(path):
    status = os.stat(path)
    return status.st_size, status.st_mtime_ns, status.st_ctime_ns


def kinds_in_order(watch, wait):
    """The kinds of the events waiting, in their order, after waiting up to `wait` seconds for
    one."""
    if wait > 0:
        select.select([watch], [], [], wait)
    try:
        data = os.read(watch, 65536)
    except BlockingIOError:
        return []
    return [struct.unpack_from("iIII", data, at)[1] for at in range(0, len(data), 16)]


def events(watch, wait):
    """The kinds of the events waiting, together, after waiting up to `wait` seconds for one."""
    kinds = 0
    for kind in kinds_in_order(watch, wait):
        kinds |= kind
    return kinds


def is_read_after_rewrite(watch):
    """Whether the program read the file after the rewrite, once it has ended: its check of the
    file comes after its last read. The first IN_MODIFY left is the rewrite's."""
    kinds = []
    while more := kinds_in_order(watch, 0):
        kinds += more
    rewrite = next((at for at, kind in enumerate(kinds) if kind & IN_MODIFY), len(kinds))
    return any(kind & IN_ACCESS for kind in kinds[rewrite + 1:])


def main():
    program, tries = sys.argv[1], int(sys.argv[2])
    libc = ctypes.CDLL(None, use_errno=True)
    size = os.path.getsize("liczby.txt")
    writer = os.open("liczby.txt", os.O_WRONLY)
    lead = None  # how long after its start to write, a little before the program's open
    blind = 0
    attempt = 0
    while attempt < tries or (blind == 0 and attempt < 10 * tries):
        attempt += 1
        watch = libc.inotify_init1(IN_NONBLOCK)
        wanted = IN_OPEN | IN_ACCESS | IN_MODIFY
        if watch < 0 or libc.inotify_add_watch(watch, b"liczby.txt", wanted) < 0:
            sys.exit("no inotify watch: errno %d" % ctypes.get_errno())
        output_read, output_write = os.pipe()
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_DUP2, output_write, 1), (os.POSIX_SPAWN_DUP2, output_write, 2),
                   (os.POSIX_SPAWN_CLOSE, output_read)]
        started = time.perf_counter()
        child = os.posix_spawn(program, [program], os.environ, file_actions=actions)
        # The first try only learns when the open comes; later ones write a little before it,
        # or at once where it comes sooner.
        seen = 0
        if lead is not None:
            while time.perf_counter() - started < lead and not seen & IN_OPEN:
                seen |= events(watch, 0)
        wrote = time.perf_counter()
        os.pwrite(writer, b"7", 0)
        before = version("liczby.txt")
        is_before_open = lead is not None and not seen & IN_OPEN
        while not seen & IN_ACCESS:
            got = events(watch, 1)
            if got & IN_OPEN and not seen & IN_OPEN and lead is None:
                lead = time.perf_counter() - started
            seen |= got
        os.pwrite(writer, b"8" if attempt % 2 == 0 else b"6", size * 3 // 4)
        after = version("liczby.txt")
        gap = time.perf_counter() - wrote
        os.close(output_write)
        output = b""
        while chunk := os.read(output_read, 65536):
            output += chunk
        os.close(output_read)
        _, status = os.waitpid(child, 0)
        is_late = not is_read_after_rewrite(watch)
        os.close(watch)
        kind = "late" if is_late else "blind" if is_before_open and after == before else "seen"
        blind += kind == "blind"
        if lead is not None and not is_before_open:
            lead -= 0.0005
        elif after != before:
            lead += 0.00025
        print(kind,
              os.waitstatus_to_exitcode(status), "message" if output == MESSAGE else "rows",
              "%.2f ms" % (gap * 1000), flush=True)


main()
