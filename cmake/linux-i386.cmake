# Linux on 32-bit x86: Debian's i686-linux-gnu-g++, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EXTREME_ROWS_TRIPLE i686-linux-gnu)
set(EXTREME_ROWS_QEMU qemu-i386)
set(EXTREME_ROWS_DEBIAN_ARCHITECTURE i386)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
