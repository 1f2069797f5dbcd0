# Linux on big-endian s390x (IBM Z): Debian's s390x-linux-gnu-g++, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(EXTREME_ROWS_TRIPLE s390x-linux-gnu)
set(EXTREME_ROWS_QEMU qemu-s390x)
# No .deb is made for s390x, so its tests need nothing of the target's from the archive: the
# cross toolchain's own libraries run them.
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
