"""Tells how the page cache holds a file, then runs a command in its place.

    page_sizes.py FILE OUT -- CMD [ARG...]
    page_sizes.py --read-in-large FILE

For each whole 2 MiB region of FILE, writes to the file OUT "L" where the system maps it in one
large page and "s" where it maps small ones, then execs CMD, in the same mount namespace, so
that the command sees the very pages that were asked about. Each region is mapped apart, at an
address that a large page can take, touched once, and looked up in /proc/self/smaps.

With --read-in-large, FILE is not cached: exits with 0 where the system reads its middle region
in from the disk as one large page when a mapping asks for large pages, and with 1 where it
does not; either way the region is dropped from the cache again, so that FILE stays cold.
"""
import ctypes
import mmap
import os
import sys

LARGE = 2 * 1024 * 1024


def large_kib(address):
    """The kibibytes of file pages mapped large in the mapping that holds address."""
    inside = False
    kib = 0
    with open("/proc/self/smaps") as smaps:
        for line in smaps:
            head = line.split()[0]
            if "-" in head and not head.endswith(":"):
                first, last = (int(part, 16) for part in head.split("-"))
                if inside:
                    break
                inside = first <= address < last
            elif inside and head in ("FilePmdMapped:", "ShmemPmdMapped:"):
                kib += int(line.split()[1])
    return kib


def layout(path):
    with open(path, "rb") as file:
        size = os.fstat(file.fileno()).st_size
        regions = []
        for region in range(size // LARGE):
            view = mmap.mmap(file.fileno(), LARGE, flags=mmap.MAP_PRIVATE,
                             prot=mmap.PROT_READ | mmap.PROT_WRITE, offset=region * LARGE)
            address = ctypes.addressof(ctypes.c_char.from_buffer(view))
            _ = view[0]
            regions.append("L" if large_kib(address) > 0 else "s")
            view.close()
        return "".join(regions)


def is_read_in_large(path):
    with open(path, "rb") as file:
        size = os.fstat(file.fileno()).st_size
        offset = size // 2 // LARGE * LARGE
        view = mmap.mmap(file.fileno(), LARGE, flags=mmap.MAP_PRIVATE,
                         prot=mmap.PROT_READ | mmap.PROT_WRITE, offset=offset)
        address = ctypes.addressof(ctypes.c_char.from_buffer(view))
        view.madvise(mmap.MADV_HUGEPAGE)
        _ = view[0]
        is_large = large_kib(address) > 0
        view.close()
        os.posix_fadvise(file.fileno(), offset, 2 * LARGE, os.POSIX_FADV_DONTNEED)
        return is_large


def main():
    if sys.argv[1] == "--read-in-large":
        sys.exit(0 if is_read_in_large(sys.argv[2]) else 1)
    path, out, dashes = sys.argv[1:4]
    if dashes != "--":
        sys.exit("usage: page_sizes.py FILE OUT -- CMD [ARG...]")
    with open(out, "w") as report:
        report.write(layout(path) + "\n")
    os.execvp(sys.argv[4], sys.argv[4:])


main()
