#!/usr/bin/env bash
# Builds the artefacts of a release from the commit checked out, and gathers them in one folder
# with their checksums:
#
#   bash tools/release.sh [DIST [PRESET...]]
#
# DIST is dist/ in the project unless given; the presets are those of every package unless
# named. DIST then holds the .debs for amd64, arm64, armhf and i386, the static .tar.gz for any
# Linux on x86-64, the Windows .zip, the source archive extreme_rows-VERSION.tar.gz, and
# SHA256SUMS, which `sha256sum -c SHA256SUMS` checks there. The same commit gives the same
# bytes in any folder, under any umask, with or without SOURCE_DATE_EPOCH (a packager's value,
# when set, wins). The builds go to build/release/PRESET. The work tree must be clean, since
# the source archive is made from the commit.
set -euo pipefail
shopt -s nullglob
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$(mkdir -p "${1:-$project/dist}" && cd "${1:-$project/dist}" && pwd)
shift $(($# > 0 ? 1 : 0))
presets=("$@")
[ ${#presets[@]} -ne 0 ] ||
  presets=(package package-arm64 package-armhf package-i386 static package-windows)
cd "$project"
version=$(sed -n 's/^  VERSION //p' CMakeLists.txt)

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: the work tree has changes that are not committed; the source archive is made from the commit" >&2
  exit 1
fi

rm -f "$dist"/*.deb "$dist"/*.tar.gz "$dist"/*.zip "$dist/SHA256SUMS"
for preset in "${presets[@]}"; do
  echo "release: $preset"
  build=build/release/$preset
  rm -rf "$build"
  cmake --preset "$preset" -B "$build" >"$dist/.log" ||
    { cat "$dist/.log"; exit 1; }
  cmake --build "$build" >"$dist/.log" || { cat "$dist/.log"; exit 1; }
  (cd "$build" && cpack -B "$PWD/packages") >"$dist/.log" || { cat "$dist/.log"; exit 1; }
  made=("$build"/packages/*.deb "$build"/packages/*.tar.gz "$build"/packages/*.zip)
  [ ${#made[@]} -eq 1 ] || { echo "release: $preset made ${made[*]:-nothing}" >&2; exit 1; }
  cp "${made[0]}" "$dist/"
done
rm -f "$dist/.log"

# The source archive: the commit's files in git's order, owned by 0:0, dated at the commit,
# and gzip without a name or a time of its own.
echo "release: source archive"
git archive --format=tar --prefix="extreme_rows-$version/" HEAD | gzip -9n >"$dist/extreme_rows-$version.tar.gz"

chmod 644 "$dist"/*.deb "$dist"/*.tar.gz "$dist"/*.zip
(cd "$dist" && LC_ALL=C sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo "release: in $dist:"
cat "$dist/SHA256SUMS"
