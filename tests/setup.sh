#!/usr/bin/env bash
# What the test suites need from Debian's packages, in one list: names what this machine lacks,
# with the package that brings it, and installs it when asked.
#
#   bash tests/setup.sh            names what is missing; exit 1 if anything is
#   bash tests/setup.sh --install  installs what is missing with apt-get, as root or through sudo
#   bash tests/setup.sh --missing SUITE   the missing tools of one suite, one line each
#
# Each line of the list: the suite that needs it, the tool (a command on PATH, or a path), the
# package, and why.
set -u
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

needs() {
  cat <<'LIST'
build       cmake                            cmake                      the build
build       ninja                            ninja-build                the presets' generator
build       g++                              g++                        the compiler
build       git                              git                        the static analysis lists the project's files
build       /usr/include/gtest/gtest.h       libgtest-dev               the unit tests
build       file                             file                       CPack's .deb needs it
build       dpkg-shlibdeps                   dpkg-dev                   the .deb's dependencies
build       gzip                             gzip                       the packages' manual page
build       python3                          python3                    the end-to-end cases at a terminal
build       setpriv                          util-linux                 the unreadable-file case, as root
build       prlimit                          util-linux                 the file-size-limit case
build       iconv                            libc-bin                   the end-to-end cases in UTF-16 and UTF-32
build       gdb                              gdb                        the case of a file changed while it is read
package     lintian                          lintian                    the .deb's check
package     hardening-check                  devscripts                 the .deb's hardening check
package     mandoc                           mandoc                     the manual page's check
fuzz        clang++                          clang                      the fuzzer
fuzz        libclang_rt.fuzzer               @libclang-rt               libFuzzer's runtime
analysis    clang-format                     clang-format               the layout check
analysis    clang-tidy                       clang-tidy                 the static analysis
analysis    cppcheck                         cppcheck                   the static analysis
bench       valgrind                         valgrind                   the benchmark's instruction counts
windows     x86_64-w64-mingw32-g++-posix     g++-mingw-w64-x86-64-posix the Windows build
windows     /usr/lib/wine/wine64             wine64                     running the Windows tests
windows     wineconsole                      wine                       a console window of the program's own
windows     /usr/src/googletest/CMakeLists.txt googletest               GoogleTest built for another machine
windows     xvfb-run                         xvfb                       a display for the console window
windows     xauth                            xauth                      xvfb-run's display
windows     xdotool                          xdotool                    pressing Enter in the console window
libcxx      clang++                          clang                      the build with LLVM's C++ library
libcxx      ld.lld                           lld                        LLVM's linker
libcxx      libc++                           libc++-dev                 LLVM's C++ library
libcxx      libc++abi                        libc++abi-dev              LLVM's C++ ABI library
libcxx      /usr/src/googletest/CMakeLists.txt googletest               GoogleTest built with LLVM's C++ library
release     unzip                            unzip                      telling two .zip builds apart member by member
release     ar                               binutils                   telling two .deb builds apart member by member
plain       /usr/bin/ld                      binutils                   the plain build with a linker that knows no -z
static      chroot                           coreutils                  running the static program in an empty root
i386        /usr/src/googletest/CMakeLists.txt googletest               GoogleTest built for another machine
i386        i686-linux-gnu-g++               g++-i686-linux-gnu         32-bit x86 Linux
i386        qemu-i386                        qemu-user                  running its tests
i386        /usr/lib/i386-linux-gnu/libstdc++.so.6 libstdc++6:i386      the .deb's dependencies, found among the target's libraries
i386        /usr/lib/i386-linux-gnu/libc.so.6 libc6:i386  the .deb's dependencies (apt does not pull it in)
arm64       /usr/src/googletest/CMakeLists.txt googletest               GoogleTest built for another machine
arm64       aarch64-linux-gnu-g++            g++-aarch64-linux-gnu      64-bit ARM Linux
arm64       qemu-aarch64                     qemu-user                  running its tests
arm64       /usr/lib/aarch64-linux-gnu/libstdc++.so.6 libstdc++6:arm64  the .deb's dependencies, found among the target's libraries
arm64       /usr/lib/aarch64-linux-gnu/libc.so.6 libc6:arm64  the .deb's dependencies (apt does not pull it in)
armhf       /usr/src/googletest/CMakeLists.txt googletest               GoogleTest built for another machine
armhf       arm-linux-gnueabihf-g++          g++-arm-linux-gnueabihf    32-bit ARM Linux (Raspberry Pi OS)
armhf       qemu-arm                         qemu-user                  running its tests
armhf       /usr/lib/arm-linux-gnueabihf/libstdc++.so.6 libstdc++6:armhf the .deb's dependencies, found among the target's libraries
armhf       /usr/lib/arm-linux-gnueabihf/libc.so.6 libc6:armhf  the .deb's dependencies (apt does not pull it in)
s390x       /usr/src/googletest/CMakeLists.txt googletest               GoogleTest built for another machine
s390x       s390x-linux-gnu-g++              g++-s390x-linux-gnu        big-endian s390x Linux
s390x       qemu-s390x                       qemu-user                  running its tests
s390x       /usr/lib/s390x-linux-gnu/libstdc++.so.6 libstdc++6:s390x  the .deb's dependencies, found among the target's libraries
s390x       /usr/lib/s390x-linux-gnu/libc.so.6 libc6:s390x  the .deb's dependencies (apt does not pull it in)
LIST
}

# Whether a tool of the list is here. Two are not commands: libFuzzer's runtime, named after
# the installed clang's version, and a file path.
is_present() {
  case $1 in
    libclang_rt.fuzzer)
      command -v clang++ >/dev/null 2>&1 &&
        [ -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ] ;;
    libc++ | libc++abi)
      command -v clang++ >/dev/null 2>&1 && command -v ld.lld >/dev/null 2>&1 &&
        printf 'int main() {}\n' |
        clang++ -stdlib=libc++ -fuse-ld=lld -x c++ - -o /dev/null >/dev/null 2>&1 ;;
    /*) [ -e "$1" ] ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
  esac
}

package_name() {
  if [ "$1" = @libclang-rt ]; then
    # Without clang its version is not known yet; the package comes with clang's own then.
    local version
    version=$(clang++ -dumpversion 2>/dev/null | cut -d. -f1)
    echo "libclang-rt-${version:-14}-dev"
    return
  fi
  echo "$1"
}

# The missing lines of the list, for one suite or all: "suite tool package why".
missing() {
  local suite tool package why
  while read -r suite tool package why; do
    [ -n "${1:-}" ] && [ "$suite" != "$1" ] && continue
    is_present "$tool" || printf '%s %s %s %s\n' "$suite" "$tool" "$(package_name "$package")" "$why"
  done < <(needs)
}

# Installs one round of packages: Wine with the libraries that Debian recommends beside it, as
# the Windows tests were made with, and everything else without.
install_packages() {
  local -a packages=("$@") plain=() with_recommends=() run=()
  local package
  local name version
  for package in "${packages[@]}"; do
    case $package in
      wine | wine64) with_recommends+=("$package") ;;
      *:*)
        # A library of another architecture must be the very version of this machine's own
        # (Multi-Arch: same), which may be older than the newest in the archive.
        name=${package%%:*}
        version=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
        plain+=("$package${version:+=$version}") ;;
      *) plain+=("$package") ;;
    esac
  done
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || {
      echo "setup: not root and no sudo: run as root: apt-get install ${packages[*]}" >&2
      return 1
    }
    run=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Libraries of another machine (libstdc++6:arm64) come from its architecture, which dpkg must
  # know of before the package lists are read.
  local architecture
  for architecture in $(printf '%s\n' "${packages[@]}" | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -q -x "$architecture"; then
      "${run[@]}" dpkg --add-architecture "$architecture" || return 1
      updated=0
    fi
  done
  if [ "${updated:-0}" != 1 ]; then
    "${run[@]}" apt-get update -q || return 1
    updated=1
  fi
  if [ ${#plain[@]} -ne 0 ]; then
    "${run[@]}" apt-get install -y -q --no-install-recommends "${plain[@]}" || return 1
  fi
  if [ ${#with_recommends[@]} -ne 0 ]; then
    # Not the 32-bit Wine of another architecture (wine32:i386, wine32:armhf), which Wine
    # recommends once dpkg knows that architecture: this machine cannot run it, and wineconsole
    # would start it instead of the 64-bit Wine.
    for architecture in $(dpkg --print-foreign-architectures); do
      apt-cache show "wine32:$architecture" >/dev/null 2>&1 && with_recommends+=("wine32:$architecture-")
    done
    "${run[@]}" apt-get install -y -q "${with_recommends[@]}" || return 1
  fi
}

case ${1:-} in
  --missing)
    missing "${2:?usage: $0 --missing SUITE}"
    ;;
  --install)
    # Twice at most: libFuzzer's runtime is named after the clang that the first round brings.
    for round in 1 2; do
      lines=$(missing)
      [ -z "$lines" ] && break
      echo "setup: installing what the tests need (round $round):"
      printf '  %s\n' "$lines" | awk '{ printf "  %-28s for %s: ", $3, $1; for (i = 4; i <= NF; ++i) printf "%s ", $i; print "" }'
      mapfile -t packages < <(awk '{ print $3 }' <<<"$lines" | sort -u)
      install_packages "${packages[@]}" || exit 1
    done
    lines=$(missing)
    if [ -n "$lines" ]; then
      echo "setup: still missing after installing:" >&2
      printf '  %s\n' "$lines" >&2
      exit 1
    fi
    echo "setup: everything that the tests need is here"
    ;;
  "")
    lines=$(missing)
    if [ -z "$lines" ]; then
      echo "setup: everything that the tests need is here"
      exit 0
    fi
    echo "setup: missing (bash tests/setup.sh --install installs them):"
    awk '{ printf "  %-34s package %-28s for %s\n", $2, $3, $1 }' <<<"$lines"
    exit 1
    ;;
  *)
    echo "usage: $0 [--install | --missing SUITE]" >&2
    exit 2
    ;;
esac
