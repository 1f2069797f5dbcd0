#!/usr/bin/env bash
# What the test suites need from Debian's packages, in one list: names what this machine lacks,
# with the package that brings it, and installs it when asked.
#
#   bash tests/setup.sh            names what is missing; exit 1 if anything is
#   bash tests/setup.sh --install [SUITE...]
#                                  installs what is missing (of every suite, or of those named)
#                                  with apt-get, as root or through sudo, one suite at a time;
#                                  exit 3 if some suite's packages could not be had (that suite
#                                  is then skipped, with apt's reason)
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
build       /usr/include/gtest/gtest.h       libgtest-dev               the unit tests
build       gzip                             gzip                       the packages' manual page
build       python3                          python3                    the end-to-end cases at a terminal
build       setpriv                          util-linux                 the unreadable-file case, as root
build       prlimit                          util-linux                 the file-size-limit case
build       unshare                          util-linux                 the cases on a file system of their own
build       iconv                            libc-bin                   the end-to-end cases in UTF-16 and UTF-32
build       gdb                              gdb                        the case of a file changed while it is read
build       fusermount3                      fuse3                      the case on a FUSE file system with fixed times
build       /usr/include/fuse3/fuse.h        libfuse3-dev               its file system, built with the tests
build       pkg-config                       pkg-config                 to find libfuse3
build       strace                           strace                     the out-of-memory sweep and the reads in step with their buffers
package     file                             file                       CPack's .deb needs it
package     dpkg-shlibdeps                   dpkg-dev                   the .deb's dependencies
package     lintian                          lintian                    the .deb's check
package     hardening-check                  devscripts                 the .deb's hardening check
package     mandoc                           mandoc                     the manual page's check
fuzz        clang++                          clang                      the fuzzer
fuzz        libclang_rt.fuzzer               @libclang-rt               libFuzzer's runtime
coverage    clang++                          clang                      clang's source-based coverage
coverage    llvm-profdata                    @llvm                      merging the coverage profiles (the LLVM of the installed clang)
analysis    git                              git                        the static analysis lists the project's files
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
other-release debootstrap                   debootstrap                a root of the other Debian release
other-release mount                        mount                      mounting /proc, /sys and /dev into that root
other-release chroot                       coreutils                  running the suites in that root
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
LIST
}

# Whether a tool of the list is here. Some are not commands on PATH: libFuzzer's runtime and
# the LLVM tools of the installed clang, which live beside it, and file paths.
is_present() {
  case $1 in
    llvm-profdata)
      command -v clang++ >/dev/null 2>&1 &&
        [ -x "$(dirname "$(readlink -f "$(command -v clang++)")")/llvm-profdata" ] ;;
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

# The package of a line. libFuzzer's runtime and LLVM's tools are named after the installed
# clang's version, so they have no name until clang is installed.
package_name() {
  local version
  version=$(clang++ -dumpversion 2>/dev/null | cut -d. -f1)
  case $1 in
    @libclang-rt) echo "libclang-rt-${version:-VERSION}-dev" ;;
    @llvm) echo "llvm-${version:-VERSION}" ;;
    *) echo "$1" ;;
  esac
}

# Where --install keeps apt's reason for each package that it could not install, for
# tests/run_all.sh to name beside the suite that it skips: "package reason" a line.
unavailable=build/setup-unavailable.txt

# The missing lines of the list, for one suite or all: "suite tool package why".
missing() {
  local suite tool package why
  while read -r suite tool package why; do
    [ -n "${1:-}" ] && [ "$suite" != "$1" ] && continue
    is_present "$tool" || printf '%s %s %s %s\n' "$suite" "$tool" "$(package_name "$package")" "$why"
  done < <(needs)
}

run_as_root=()
if [ "$(id -u)" != 0 ]; then
  run_as_root=(sudo)
fi

# Where a step's word that it waits goes: the terminal, though the step's output goes to a log.
exec 3>&1

# Runs an apt or dpkg step as root. Another package manager may hold their lock (a new
# machine's automatic upgrades do, in its first minutes), and apt-get update does not wait for
# it, whatever DPkg::Lock::Timeout says: a step that finds the lock held is tried again every
# 5 s, for up to EXTREME_ROWS_APT_WAIT seconds (300), and says that it waits.
as_root_with_the_lock() {
  local log status said=0 deadline=$((SECONDS + ${EXTREME_ROWS_APT_WAIT:-300}))
  log=$(mktemp)
  while :; do
    status=0
    "${run_as_root[@]}" "$@" >"$log" 2>&1 || status=$?
    [ "$status" != 0 ] && [ "$SECONDS" -lt "$deadline" ] &&
      grep -q -E 'Could not get lock|Unable to lock|lock was locked by another' "$log" || break
    if [ "$said" = 0 ]; then
      echo "setup: another package manager holds apt's lock ($(grep -o -m 1 -E 'held by process [0-9]+( \([^)]*\))?|pid [0-9]+' "$log" || echo 'process unknown')); waiting for it, up to $((deadline - SECONDS)) s" >&3
      said=1
    fi
    sleep 5
  done
  [ "$said" = 0 ] || echo "setup: the lock is free; $1 went on" >&3
  cat "$log"
  rm -f "$log"
  return "$status"
}

# Makes apt know every architecture that the missing lines' libraries come from
# (libstdc++6:arm64), which dpkg must know of before the package lists are read, then reads
# the lists once.
prepare_apt() {
  local architecture
  for architecture in $(awk '{ print $3 }' <<<"$1" | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -q -x "$architecture" ||
      as_root_with_the_lock dpkg --add-architecture "$architecture" || return 1
  done
  as_root_with_the_lock apt-get update -q
}

# Installs packages in one apt-get step: Wine with the libraries that Debian recommends beside
# it, as the Windows tests were made with, and everything else without. On failure, apt's own
# words are kept in $unavailable against each package of the step.
install_packages() {
  local -a plain=() with_recommends=()
  local package name version log status=0
  for package in "$@"; do
    case $package in
      wine | wine64) with_recommends+=("$package") ;;
      *:*)
        # A library of another architecture must be the very version of this machine's own
        # (Multi-Arch: same), which may be older than the newest in the archive.
        name=${package%%:*}
        # This machine's own, named with its architecture: once another architecture's copy is
        # installed (libc6:i386), the bare name matches both.
        version=$(dpkg-query -W -f='${Version}' "$name:$(dpkg --print-architecture)" 2>/dev/null ||
          true)
        plain+=("$package${version:+=$version}") ;;
      *) plain+=("$package") ;;
    esac
  done
  log=$(mktemp)
  export DEBIAN_FRONTEND=noninteractive
  if [ ${#plain[@]} -ne 0 ]; then
    as_root_with_the_lock apt-get install -y -q --no-install-recommends "${plain[@]}" >"$log" 2>&1 ||
      status=1
    cat "$log"
  fi
  if [ "$status" = 0 ] && [ ${#with_recommends[@]} -ne 0 ]; then
    # Not the 32-bit Wine of another architecture (wine32:i386, wine32:armhf), which Wine
    # recommends once dpkg knows that architecture: this machine cannot run it, and wineconsole
    # would start it instead of the 64-bit Wine.
    local architecture
    for architecture in $(dpkg --print-foreign-architectures); do
      apt-cache show "wine32:$architecture" >/dev/null 2>&1 && with_recommends+=("wine32:$architecture-")
    done
    as_root_with_the_lock apt-get install -y -q "${with_recommends[@]}" >"$log" 2>&1 || status=1
    cat "$log"
  fi
  if [ "$status" != 0 ]; then
    local reason
    reason=$(grep '^E: ' "$log" | head -n 2 | tr '\n' ' ' | sed 's/ $//')
    for package in "$@"; do
      echo "$package ${reason:-apt-get failed}" >>"$unavailable"
    done
  fi
  rm -f "$log"
  return $status
}

# Installs what one suite lacks; a package that cannot be had stops that suite alone. The
# packages that are named only once others are in (libFuzzer's runtime) come second.
install_suite() {
  local suite=$1 round lines
  local -a packages
  for round in 1 2; do
    lines=$(missing "$suite" | grep -v -E ' [^ ]*-VERSION(-| )' || true)
    [ -n "$lines" ] || return 0
    mapfile -t packages < <(awk '{ print $3 }' <<<"$lines" | sort -u)
    echo "setup: for $suite: ${packages[*]}"
    install_packages "${packages[@]}" >"build/setup-$suite.log" ||
      { echo "setup: $suite: $(tail -n 1 "$unavailable")"; return 1; }
  done
}

case ${1:-} in
  --missing)
    missing "${2:?usage: $0 --missing SUITE}"
    ;;
  --install)
    if [ ${#run_as_root[@]} -ne 0 ] && ! command -v sudo >/dev/null; then
      echo "setup: not root and no sudo: run as root: bash tests/setup.sh --install" >&2
      exit 1
    fi
    shift
    suites=("$@")
    [ ${#suites[@]} -ne 0 ] || mapfile -t suites < <(needs | awk '{ print $1 }' | uniq)
    mkdir -p build
    rm -f "$unavailable"
    lines=$(for suite in "${suites[@]}"; do missing "$suite"; done)
    if [ -n "$lines" ]; then
      prepare_apt "$lines" || { echo "setup: apt cannot read its package lists" >&2; exit 1; }
      for suite in "${suites[@]}"; do
        install_suite "$suite" || true
      done
    fi
    lines=$(for suite in "${suites[@]}"; do missing "$suite"; done)
    if [ -n "$lines" ]; then
      echo "setup: still missing after installing, so their suites will be skipped:" >&2
      awk '{ printf "  %-34s package %-28s for %s\n", $2, $3, $1 }' <<<"$lines" >&2
      exit 3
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
