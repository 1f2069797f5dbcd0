#!/usr/bin/env bash
# The packages for other machines, each made from its preset as a packager makes it, checked,
# and its program run on the example:
#
#   packages.sh deb ARCH   the .deb for arm64, armhf or i386: lintian-clean, its Depends found
#                          among the target's libraries, run under qemu-user
#   packages.sh static     the .tar.gz of the fully static program: no shared library, run in a
#                          root that holds nothing but the program and its input
#
# Prints the package's name, size and, for a .deb, its Depends.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

want_report() {
  printf 'Najmniejsza znajduje sie we wierszu: 223\nNajwieksza znajduje sie we wierszu: 42\n'
}

build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" >"$work/build.log" || { cat "$work/build.log"; return 1; }
  (cd "build/$1" && cpack -B "$work/packages" >"$work/cpack.log") || { cat "$work/cpack.log"; return 1; }
}

case ${1:-} in
  deb)
    architecture=${2:?usage: $0 deb ARCH}
    case $architecture in
      arm64) qemu=qemu-aarch64 triple=aarch64-linux-gnu ;;
      armhf) qemu=qemu-arm triple=arm-linux-gnueabihf ;;
      i386) qemu=qemu-i386 triple=i686-linux-gnu ;;
      *) echo "no .deb for $architecture" >&2; exit 2 ;;
    esac
    # As cmake/linux-cross.cmake runs the target's programs.
    emulator=("$qemu" -L "/usr/$triple" -E "LD_LIBRARY_PATH=/usr/$triple/lib")
    build_preset "package-$architecture"
    package=$(ls "$work"/packages/*.deb)
    name=$(basename "$package")
    [ "$name" = "extreme-rows_$(sed -n 's/^  VERSION //p' CMakeLists.txt)-1_$architecture.deb" ] ||
      { echo "the package is named $name"; exit 1; }
    depends=$(dpkg-deb --field "$package" Depends)
    case $depends in
      *libc6*libstdc++6* | *libstdc++6*libc6*) ;;
      *) echo "$name depends on '$depends'"; exit 1 ;;
    esac
    lintian -EIL +pedantic --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 ||
      { cat "$work/lintian.log"; echo "lintian has errors or warnings on $name"; exit 1; }
    dpkg-deb -x "$package" "$work/unpacked"
    file "$work/unpacked/usr/bin/extreme_rows"
    (cd examples && "${emulator[@]}" "$work/unpacked/usr/bin/extreme_rows" </dev/null) >"$work/out"
    ;;
  static)
    build_preset static
    archive=$(ls "$work"/packages/*.tar.gz)
    name=$(basename "$archive")
    tar -xzf "$archive" -C "$work"
    top=$work/${name%.tar.gz}
    listed=$(cd "$top" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
    [ "$listed" = "./bin/extreme_rows ./share/doc/extreme_rows/LICENSE ./share/doc/extreme_rows/README.static ./share/man/man1/extreme_rows.1 " ] ||
      { echo "$name holds: $listed"; exit 1; }
    program=$top/bin/extreme_rows
    file "$program"
    # No dynamic section at all: no loader and no library to find.
    if readelf -d "$program" | grep -q -E 'NEEDED|INTERP'; then
      echo "the static program needs a shared library:"
      readelf -d "$program"
      exit 1
    fi
    # A root with nothing but the program and the example.
    mkdir "$work/empty_root"
    cp "$program" examples/liczby.txt "$work/empty_root/"
    [ "$(id -u)" = 0 ] || { echo "running the program in an empty root takes root (chroot)"; exit 1; }
    chroot "$work/empty_root" /extreme_rows </dev/null >"$work/out"
    package=$archive
    ;;
  *)
    echo "usage: $0 deb ARCH | static" >&2
    exit 2
    ;;
esac

want_report >"$work/want"
cmp "$work/want" "$work/out" || { echo "$name gave another report:"; cat "$work/out"; exit 1; }
echo "$name: $(stat -c %s "$package") bytes${depends:+, Depends: $depends}; the example gave rows 223 and 42"
