# Cross-compiles for another Linux machine with Debian's cross compilers, and runs what it
# builds under qemu-user, so that CTest can run that machine's tests here. Included by the
# toolchain file of each target, which first sets EXTREME_ROWS_TRIPLE (the GNU triple of
# Debian's compiler), EXTREME_ROWS_QEMU (the qemu-user program), EXTREME_ROWS_DEBIAN_ARCHITECTURE
# (the architecture of its .deb) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${EXTREME_ROWS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${EXTREME_ROWS_TRIPLE}-g++)

# Debian installs each target's C library and headers here.
set(EXTREME_ROWS_TARGET_ROOT /usr/${EXTREME_ROWS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${EXTREME_ROWS_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L points qemu at the target's dynamic loader and libraries. LD_LIBRARY_PATH keeps that
# loader to the libraries beside it: it would otherwise read this machine's ld.so.cache, which
# lists the target's libraries of dpkg's multiarch (libc6:s390x and the like) when they are
# installed, and a loader of one build of the C library with another build's libc aborts.
find_program(EXTREME_ROWS_QEMU_PROGRAM NAMES ${EXTREME_ROWS_QEMU})
if(EXTREME_ROWS_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${EXTREME_ROWS_QEMU_PROGRAM};-L;${EXTREME_ROWS_TARGET_ROOT};-E;LD_LIBRARY_PATH=${EXTREME_ROWS_TARGET_ROOT}/lib")
endif()
