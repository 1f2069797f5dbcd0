#!/usr/bin/env bash
# The plain build as a user of another system makes it (cmake -S . -B build && cmake --build
# build), with a linker that knows no -z option, as macOS's does not: it must build, report the
# example's rows, and install the program and its manual page and nothing else.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The compiler finds this ld first (-B): it refuses every -z option and passes the rest on.
mkdir "$work/linker"
cat >"$work/linker/ld" <<'EOF'
#!/bin/sh
for argument in "$@"; do
  case $argument in
    -z | -z*) echo "ld: unknown option: -z" >&2; exit 1 ;;
  esac
done
exec /usr/bin/ld "$@"
EOF
chmod +x "$work/linker/ld"

cmake -S "$root" -B "$work/build" -DCMAKE_CXX_FLAGS="-B$work/linker/" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }

(cd "$root/examples" && "$work/build/extreme_rows" </dev/null) >"$work/out"
printf 'Najmniejsza znajduje sie we wierszu: 223\nNajwieksza znajduje sie we wierszu: 42\n' >"$work/want"
cmp "$work/want" "$work/out" || { echo "the plain build gave another report"; exit 1; }

cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "./bin/extreme_rows ./share/man/man1/extreme_rows.1 " ] ||
  { echo "the plain build installed: $installed"; exit 1; }
echo "plain build with a linker that refuses -z: built, ran and installed $installed"
