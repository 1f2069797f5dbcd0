#!/usr/bin/env bash
# Installs the build into a temporary prefix, or makes its package and unpacks it, and runs
# the program from there once on a small input.
#
#   package_test.sh install|package BUILD_DIR
#
# E2E_EMULATOR, E2E_WINDOWS and E2E_QEMU as for end_to_end.sh; exit 77 means skipped.
set -euo pipefail
what=$1
build=$(cd "$2" && pwd)
read -r -a emulator <<<"${E2E_EMULATOR:-}"
windows=${E2E_WINDOWS:-0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$windows" = 1 ]; then
  program_in=. program_name=extreme_rows.exe
else
  program_in=bin program_name=extreme_rows
fi

case $what in
  install)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    root=$work/prefix
    if [ "$windows" != 1 ] && [ ! -f "$root/share/man/man1/extreme_rows.1" ]; then
      echo "the manual page was not installed"
      exit 1
    fi
    ;;
  package)
    if [ "${E2E_QEMU:-0}" = 1 ]; then
      echo "skipped: dpkg-shlibdeps needs the target's own package database for a cross build"
      exit 77
    fi
    (cd "$build" && cpack -B "$work/packages" >/dev/null)
    root=$work/unpacked
    mkdir -p "$root"
    if [ "$windows" = 1 ]; then
      archive=$(ls "$work"/packages/*.zip)
      (cd "$root" && cmake -E tar xf "$archive")
      for file in extreme_rows.exe README.md LICENSE; do
        [ -f "$root/$file" ] || { echo "$file is missing from $(basename "$archive")"; exit 1; }
      done
    else
      package=$(ls "$work"/packages/*.deb)
      depends=$(dpkg-deb --field "$package" Depends)
      case $depends in
        *libc6*) ;;
        *) echo "the package depends on '$depends', not on libc6"; exit 1 ;;
      esac
      dpkg-deb -x "$package" "$root"
      root=$root/usr
      [ -f "$root/share/man/man1/extreme_rows.1" ] || { echo "no manual page in the package"; exit 1; }
    fi
    ;;
  *)
    echo "usage: $0 install|package BUILD_DIR" >&2
    exit 2
    ;;
esac

mkdir "$work/run"
cd "$work/run"
printf '5\n12\n7\n' >liczby.txt
"${emulator[@]}" "$root/$program_in/$program_name" </dev/null >out
eol=$'\n'
[ "$windows" = 1 ] && eol=$'\r\n'
printf 'Najmniejsza znajduje sie we wierszu: 1%sNajwieksza znajduje sie we wierszu: 2%s' "$eol" "$eol" >want
cmp want out
