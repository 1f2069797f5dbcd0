#!/usr/bin/env bash
# Installs the build into a temporary prefix, or makes its package and unpacks it, and runs
# the program from there once on a small input.
#
#   package_test.sh install|package BUILD_DIR
#
# E2E_EMULATOR, E2E_WINDOWS and E2E_QEMU as for end_to_end.sh. E2E_RUNTIME_PACKAGE names the
# shared C++ runtime that the .deb must depend on, E2E_HARDENED=1 checks Debian's hardening in
# it, and E2E_DEBIAN_ARCHITECTURE is the architecture of a cross build's .deb. Exit 77 means
# skipped.
set -euo pipefail
what=$1
build=$(cd "$2" && pwd)
read -r -a emulator <<<"${E2E_EMULATOR:-}"
windows=${E2E_WINDOWS:-0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=require.sh
. "$(dirname "${BASH_SOURCE[0]}")/require.sh"

if [ "$windows" = 1 ]; then
  program_in=. program_name=extreme_rows.exe
else
  program_in=bin program_name=extreme_rows
fi

case $what in
  install)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    root=$work/prefix
    if [ "$windows" != 1 ] && [ ! -f "$root/share/man/man1/extreme_rows.1.gz" ]; then
      echo "the manual page was not installed compressed, as the packages hold it"
      exit 1
    fi
    ;;
  package)
    architecture=${E2E_DEBIAN_ARCHITECTURE:-}
    if [ -n "$architecture" ] && ! dpkg -s "libstdc++6:$architecture" >/dev/null 2>&1; then
      # dpkg-shlibdeps finds the package of each library in the target's own package database.
      [ "${CI:-}" = true ] && { echo "libstdc++6:$architecture is missing"; exit 1; }
      echo "skipped: the target's libraries are missing (packages libc6:$architecture libstdc++6:$architecture)"
      exit 77
    fi
    (cd "$build" && cpack -B "$work/packages" >/dev/null)
    root=$work/unpacked
    mkdir -p "$root"
    if [ "$windows" = 1 ]; then
      archive=$(ls "$work"/packages/*.zip)
      (cd "$root" && cmake -E tar xf "$archive")
      listed=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
      [ "$listed" = "CZYTAJ.txt LICENSE.txt extreme_rows.exe liczby.txt " ] ||
        { echo "$(basename "$archive") holds: $listed"; exit 1; }
      # Text that Windows opens: CR LF on every line, and the guide in plain ASCII.
      for file in CZYTAJ.txt LICENSE.txt; do
        if LC_ALL=C grep -q $'[^\r]$' "$root/$file" || LC_ALL=C grep -q -x '' "$root/$file"; then
          echo "$file has a line that does not end with CR LF"
          exit 1
        fi
      done
      LC_ALL=C grep -q -P '[^\x00-\x7f]' "$root/CZYTAJ.txt" && { echo "CZYTAJ.txt is not ASCII"; exit 1; }
      grep -q 'Problem z otwarciem pliku "liczby.txt"' "$root/CZYTAJ.txt" ||
        { echo "CZYTAJ.txt does not explain the messages"; exit 1; }
      # Stripped, and with its version on the Details tab.
      objdump=${E2E_OBJDUMP:-x86_64-w64-mingw32-objdump}
      sections=$("$objdump" -h "$root/extreme_rows.exe")
      grep -q '\.debug_' <<<"$sections" && { echo "extreme_rows.exe is not stripped"; exit 1; }
      grep -q '\.rsrc' <<<"$sections" || { echo "extreme_rows.exe has no resources"; exit 1; }
      strings -el "$root/extreme_rows.exe" | grep -q -x "${E2E_VERSION:?}" ||
        { echo "extreme_rows.exe has no version information ${E2E_VERSION}"; exit 1; }
      # Its application manifest: the rights of whoever starts it, and Windows 10 and 11 among
      # the versions that it is made for.
      manifest=$(strings "$root/extreme_rows.exe")
      grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" ||
        { echo "extreme_rows.exe has no manifest that asks to run as its invoker"; exit 1; }
      grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest" ||
        { echo "extreme_rows.exe has no manifest that names Windows 10 and 11"; exit 1; }
      # The bundled example, as a double-click in that folder would run it.
      (cd "$root" && "${emulator[@]}" ./extreme_rows.exe </dev/null >out)
      printf 'Najmniejsza znajduje sie we wierszu: 223\r\nNajwieksza znajduje sie we wierszu: 42\r\n' >"$work/want"
      cmp "$work/want" "$root/out" || { echo "the unpacked example gave another report"; exit 1; }
      rm "$root/out"
    else
      package=$(ls "$work"/packages/*.deb)
      depends=$(dpkg-deb --field "$package" Depends)
      case $depends in
        *libc6*) ;;
        *) echo "the package depends on '$depends', not on libc6"; exit 1 ;;
      esac
      if [ -n "${E2E_RUNTIME_PACKAGE:-}" ]; then
        case $depends in
          *"$E2E_RUNTIME_PACKAGE"*) ;;
          *) echo "the package depends on '$depends', not on $E2E_RUNTIME_PACKAGE"; exit 1 ;;
        esac
      fi
      if [ -n "$architecture" ] && [ "$(dpkg-deb --field "$package" Architecture)" != "$architecture" ]; then
        echo "$(basename "$package") is not for $architecture"
        exit 1
      fi
      # What a packager would be told: any error or warning fails.
      require lintian lintian
      lintian -EIL +pedantic --fail-on error,warning "$package" 2>/dev/null ||
        { echo "lintian has errors or warnings on $(basename "$package")"; exit 1; }
      dpkg-deb -x "$package" "$root"
      # Debian's hardening, control-flow protection included. FORTIFY is in the build, but no
      # call in the program has a buffer whose size the compiler knows and cannot prove safe,
      # so no fortified call is left in the binary for hardening-check to find: that one check
      # is left out.
      if [ "${E2E_HARDENED:-0}" = 1 ]; then
        require hardening-check devscripts
        skip_checks=(--nofortify)
        if [ "${E2E_CONTROL_FLOW:-0}" != 1 ]; then
          # The objects are compiled with -fcf-protection, but the C library's start files here
          # carry no IBT or SHSTK marking, so the linker cannot mark the program.
          echo "skipped: the control-flow check of hardening-check, since this system's crti.o is not marked for it"
          skip_checks+=(--nocfprotection)
        fi
        # Branch protection is 64-bit ARM's, and this check runs on x86-64 programs only; newer
        # hardening-checks ask for it on every machine unless told not to.
        if [[ $(hardening-check --help 2>&1 || true) == *--nobranchprotection* ]]; then
          skip_checks+=(--nobranchprotection)
        fi
        hardening-check "${skip_checks[@]}" --quiet "$root/usr/bin/extreme_rows" ||
          { echo "the program lacks Debian's hardening"; exit 1; }
      fi
      root=$root/usr
      for file in share/man/man1/extreme_rows.1.gz share/doc/extreme-rows/copyright \
        share/doc/extreme-rows/changelog.Debian.gz; do
        [ -f "$root/$file" ] || { echo "no $file in the package"; exit 1; }
      done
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
