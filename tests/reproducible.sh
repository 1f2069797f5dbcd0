#!/usr/bin/env bash
# Builds the amd64 .deb, the static .tar.gz, the Windows .zip and the source archive twice from
# the commit checked out, as two packagers would: in two folders of different path lengths,
# under umask 022 and 077, SOURCE_DATE_EPOCH unset, one after the other. Every file must be the
# same bytes; where one differs, what differs in it is shown (diffoscope when it is installed,
# a member-by-member comparison otherwise). Then the .deb made under umask 077 must be
# lintian-clean, and the source archive must build and run the example with the README's
# first command in an empty folder.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
presets=(package static package-windows)
version=$(sed -n 's/^  VERSION //p' CMakeLists.txt)

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "note: the builds are of the commit, without the work tree's changes"
fi

# One packager: a clone in FOLDER, built by the release command under UMASK.
build_release() {
  local folder=$1 mask=$2
  mkdir -p "$(dirname "$folder")"
  git clone -q "$root" "$folder"
  (umask "$mask" && env -u SOURCE_DATE_EPOCH bash "$folder/tools/release.sh" "$folder/dist" \
    "${presets[@]}") >"$folder.log" 2>&1 || { cat "$folder.log"; return 1; }
}

# A package's members, with their modes, owners and times, listed one a line in INTO.members,
# and its files unpacked into INTO, so that two packages can be told apart member by member.
unpack() {
  local package=$1 into=$2 member
  mkdir -p "$into"
  case $package in
    *.deb)
      ar tv "$package" >"$into.members"
      (cd "$into" && ar x "$package")
      for member in "$into"/control.tar.* "$into"/data.tar.*; do
        tar -tvf "$member" >>"$into.members"
        mkdir "${member%%.tar.*}"
        tar -xf "$member" -C "${member%%.tar.*}"
        rm "$member"
      done ;;
    *.tar.gz) tar -tvzf "$package" >"$into.members" && tar -xzf "$package" -C "$into" ;;
    *.zip) unzip -Zl "$package" | sed 1d >"$into.members" && unzip -q "$package" -d "$into" ;;
    *) cp "$package" "$into/" ;;
  esac
}

explain() {
  local first=$1 second=$2
  if command -v diffoscope >/dev/null; then
    diffoscope --no-progress "$first" "$second" | head -n 200 || true
    return
  fi
  unpack "$first" "$work/explain/first"
  unpack "$second" "$work/explain/second"
  diff "$work/explain/first.members" "$work/explain/second.members" || true
  diff -r "$work/explain/first" "$work/explain/second" || true
  rm -rf "$work/explain"
}

started=$SECONDS
build_release "$work/a/x" 022
build_release "$work/a-much-longer-folder-name/for-the-second-packager/x" 077
first=$work/a/x/dist
second=$work/a-much-longer-folder-name/for-the-second-packager/x/dist
echo "two builds in $((SECONDS - started)) s:"
cat "$first/SHA256SUMS"

status=0
for file in "$first"/*; do
  name=$(basename "$file")
  [ "$name" = SHA256SUMS ] && continue
  if ! cmp -s "$file" "$second/$name"; then
    echo "$name differs between the two builds:"
    explain "$file" "$second/$name"
    status=1
  fi
done
[ "$(ls "$first")" = "$(ls "$second")" ] || { echo "the two builds made other files"; status=1; }
cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS" || { echo "SHA256SUMS differs"; status=1; }
(cd "$second" && sha256sum --quiet -c SHA256SUMS) || { echo "SHA256SUMS does not check"; status=1; }
[ "$status" -eq 0 ] || exit 1
echo "both builds gave the same bytes"

lintian -EIL +pedantic --fail-on error,warning "$second"/*.deb >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; echo "lintian has errors or warnings on the .deb made under umask 077"; exit 1; }
echo "the .deb made under umask 077 is lintian-clean"

# The source archive, unpacked in an empty folder and built as the README's first line says.
mkdir "$work/source"
tar -xzf "$first/extreme_rows-$version.tar.gz" -C "$work/source"
first_command=$(sed -n '/^```sh$/{n;p;q}' README.md)
(cd "$work/source/extreme_rows-$version" && bash -c "$first_command") >"$work/source.log" 2>&1 ||
  { cat "$work/source.log"; echo "the source archive does not build with: $first_command"; exit 1; }
tail -n 2 "$work/source.log" >"$work/report"
printf 'Najmniejsza znajduje sie we wierszu: 223\nNajwieksza znajduje sie we wierszu: 42\n' >"$work/want"
cmp -s "$work/want" "$work/report" ||
  { cat "$work/source.log"; echo "the source archive's program gave another report"; exit 1; }
echo "the source archive builds and runs the example: $first_command"
