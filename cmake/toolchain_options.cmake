# Compiler and linker options that not every toolchain knows, each added only where a test
# build with this toolchain says that it works: the hardening that Debian builds its own
# packages with, the C++ runtime linked into the program, and the AVX2 search's instruction set.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# Adds `option` to the compile (COMPILE) or link (LINK) options of `target` when this toolchain
# takes it.
function(extreme_rows_add_if_supported target kind option)
  string(MAKE_C_IDENTIFIER "EXTREME_ROWS_HAS_${kind}_${option}" result)
  if(kind STREQUAL COMPILE)
    # A compiler that only warns of an option that it ignores (clang, of another processor's
    # options) does not take it.
    set(CMAKE_REQUIRED_FLAGS -Werror)
    check_cxx_compiler_flag("${option}" ${result})
    if(${result})
      target_compile_options(${target} INTERFACE "${option}")
    endif()
  else()
    check_linker_flag(CXX "${option}" ${result})
    if(${result})
      target_link_options(${target} INTERFACE "${option}")
    endif()
  endif()
endfunction()

add_library(extreme_rows_hardening INTERFACE)
if(EXTREME_ROWS_HARDENING AND NOT WIN32)
  # Stack protector and stack-clash protection everywhere, control-flow protection on x86-64
  # and branch protection on 64-bit ARM: each compiler takes only those of its processor.
  foreach(option IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection
                          -mbranch-protection=standard)
    extreme_rows_add_if_supported(extreme_rows_hardening COMPILE "${option}")
  endforeach()
  # FORTIFY needs the optimiser, and warns without it. A packager's flags, or a compiler that
  # defines it of its own when it optimises, win: defining it again would change their level
  # and warn in every file.
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error defined\n#endif\nint main() {}"
    EXTREME_ROWS_FORTIFY_IS_UNSET)
  unset(CMAKE_REQUIRED_FLAGS)
  if(EXTREME_ROWS_FORTIFY_IS_UNSET)
    target_compile_definitions(extreme_rows_hardening INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  extreme_rows_add_if_supported(extreme_rows_hardening LINK "LINKER:-z,relro")
  # Binding every symbol at start (full RELRO) is what the .deb, with its shared C++ runtime,
  # is built with. With the runtime linked in it would bind at every start the many C library
  # symbols that the static libstdc++ imports (bench/README.md), so that build binds them
  # lazily.
  if(NOT EXTREME_ROWS_STATIC_RUNTIME OR EXTREME_ROWS_FULLY_STATIC)
    extreme_rows_add_if_supported(extreme_rows_hardening LINK "LINKER:-z,now")
  endif()
endif()

# How the program links its runtimes: fully static (no shared library at all, as a PIE where
# the toolchain can), or with the C++ runtime linked in, or as the system's shared libraries.
add_library(extreme_rows_runtime INTERFACE)
if(EXTREME_ROWS_FULLY_STATIC)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  check_linker_flag(CXX -static-pie EXTREME_ROWS_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  if(EXTREME_ROWS_HAS_STATIC_PIE)
    target_compile_options(extreme_rows_runtime INTERFACE -fPIE)
    target_link_options(extreme_rows_runtime INTERFACE -static-pie)
  else()
    check_linker_flag(CXX -static EXTREME_ROWS_HAS_STATIC)
    if(NOT EXTREME_ROWS_HAS_STATIC)
      message(FATAL_ERROR "EXTREME_ROWS_FULLY_STATIC: this toolchain cannot link a static program")
    endif()
    target_link_options(extreme_rows_runtime INTERFACE -static)
  endif()
elseif(EXTREME_ROWS_STATIC_RUNTIME)
  extreme_rows_add_if_supported(extreme_rows_runtime LINK -static-libstdc++)
  extreme_rows_add_if_supported(extreme_rows_runtime LINK -static-libgcc)
endif()

# A PE linker writes the time of the link into the .exe's header, so that no two links give the
# same bytes: the header's time is left at zero, as the package's members carry the release's.
if(WIN32)
  extreme_rows_add_if_supported(extreme_rows_runtime LINK "LINKER:--no-insert-timestamp")
endif()

# The AVX2 search alone is built for AVX2, by the compilers of x86 that take the option (the
# file is empty elsewhere): it runs only where the processor is seen to have it.
set(CMAKE_REQUIRED_FLAGS -Werror)
check_cxx_compiler_flag(-mavx2 EXTREME_ROWS_HAS_MAVX2)
unset(CMAKE_REQUIRED_FLAGS)
if(EXTREME_ROWS_HAS_MAVX2)
  set_source_files_properties(src/separator_scan_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
endif()
