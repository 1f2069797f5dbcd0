# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread model), and runs
# what it builds under Wine, so that CTest can run the Windows tests on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so that the program is one .exe with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(EXTREME_ROWS_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(EXTREME_ROWS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${EXTREME_ROWS_WINE}")
endif()
