# Linux on 64-bit ARM: Debian's aarch64-linux-gnu-g++, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EXTREME_ROWS_TRIPLE aarch64-linux-gnu)
set(EXTREME_ROWS_QEMU qemu-aarch64)
set(EXTREME_ROWS_DEBIAN_ARCHITECTURE arm64)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
