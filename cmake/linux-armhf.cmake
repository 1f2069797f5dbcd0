# Linux on 32-bit ARM with hardware floating point (Raspberry Pi OS 32-bit): Debian's
# arm-linux-gnueabihf-g++, run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(EXTREME_ROWS_TRIPLE arm-linux-gnueabihf)
set(EXTREME_ROWS_QEMU qemu-arm)
set(EXTREME_ROWS_DEBIAN_ARCHITECTURE armhf)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
