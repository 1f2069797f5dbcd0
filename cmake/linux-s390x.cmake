# Linux on big-endian s390x (IBM Z): Debian's s390x-linux-gnu-g++, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(EXTREME_ROWS_TRIPLE s390x-linux-gnu)
set(EXTREME_ROWS_QEMU qemu-s390x)
set(EXTREME_ROWS_DEBIAN_ARCHITECTURE s390x)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
