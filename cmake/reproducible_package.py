"""Makes a package that cpack made depend on nothing but the files that it holds.

A .tar.gz or a .zip is written again from the staged tree: members sorted by name (cpack adds
them in the order in which the file system lists a directory), owned by 0:0 (root), every
directory and program 0755 and every other file 0644, and every time the one given. A .deb keeps
its members, whose times and owner cpack already fixes, and gets mode 0644 in each of its ar
headers, where cpack copies the modes that the umask gave its files.

    reproducible_package.py ARCHIVE STAGED_DIRECTORY TOP_DIRECTORY_OR_EMPTY SECONDS_SINCE_1970
"""
import gzip
import os
import stat
import sys
import tarfile
import time
import zipfile


def members(root):
    """The paths below root, relative to it, directories included, sorted by their bytes."""
    found = []
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            found.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(found, key=os.fsencode)


def mode_of(path):
    if os.path.isdir(path) or os.stat(path).st_mode & stat.S_IXUSR:
        return 0o755
    return 0o644


def write_tar_gz(archive, root, top, seconds):
    names = members(root)
    with open(archive, "wb") as raw:
        # No file name in the gzip header, and the given time in it.
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=seconds,
                           compresslevel=9) as packed:
            with tarfile.open(fileobj=packed, mode="w", format=tarfile.USTAR_FORMAT) as tar:
                entries = ([("", root)] if top else []) + [(n, os.path.join(root, n)) for n in names]
                for name, path in entries:
                    info = tar.gettarinfo(path, arcname=os.path.join(top, name) if top else name)
                    info.uid = info.gid = 0
                    info.uname = info.gname = "root"
                    info.mtime = seconds
                    info.mode = mode_of(path)
                    if info.isfile():
                        with open(path, "rb") as contents:
                            tar.addfile(info, contents)
                    else:
                        tar.addfile(info)


def write_zip(archive, root, top, seconds):
    date_time = time.gmtime(seconds)[:6]
    with zipfile.ZipFile(archive, "w") as out:
        for name in members(root):
            path = os.path.join(root, name)
            is_directory = os.path.isdir(path)
            entry = zipfile.ZipInfo(os.path.join(top, name) + ("/" if is_directory else ""),
                                    date_time)
            entry.create_system = 3  # Unix, so that the modes below are read.
            kind = stat.S_IFDIR if is_directory else stat.S_IFREG
            entry.external_attr = (kind | mode_of(path)) << 16
            if is_directory:
                out.writestr(entry, b"")
                continue
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as contents:
                out.writestr(entry, contents.read(), compresslevel=9)


AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60
AR_MODE = slice(40, 48)
AR_SIZE = slice(48, 58)


def fix_ar_modes(archive):
    with open(archive, "rb") as package:
        data = bytearray(package.read())
    if not data.startswith(AR_MAGIC):
        sys.exit(f"reproducible_package.py: {archive} is not an ar archive")
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + AR_HEADER]
        if len(header) != AR_HEADER or header[58:60] != b"`\n":
            sys.exit(f"reproducible_package.py: {archive} has a damaged member header at {at}")
        data[at + AR_MODE.start:at + AR_MODE.stop] = b"100644".ljust(8)
        size = int(header[AR_SIZE].decode("ascii"))
        # Each member's data is padded to an even length.
        at += AR_HEADER + size + size % 2
    with open(archive, "wb") as package:
        package.write(data)


def main(arguments):
    if len(arguments) != 4:
        sys.exit(__doc__)
    archive, root, top, seconds = arguments
    if archive.endswith(".tar.gz"):
        write_tar_gz(archive, root, top, int(seconds))
    elif archive.endswith(".zip"):
        write_zip(archive, root, top, int(seconds))
    elif archive.endswith(".deb"):
        fix_ar_modes(archive)
    else:
        sys.exit(f"reproducible_package.py: no format for {archive}")


if __name__ == "__main__":
    main(sys.argv[1:])
