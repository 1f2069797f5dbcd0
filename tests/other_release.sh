#!/usr/bin/env bash
# The other Debian release that the project is tried on: Debian 13 on a Debian 12 machine, and
# Debian 12 on a Debian 13 one. In a minimal root of that release, kept between runs, it runs
# the README's first command and the suites whose results depend on the versions of the
# compilers and analysers (tests/run_all.sh --native), after installing what they need there.
#
#   bash tests/other_release.sh            builds or updates the root, and runs the suites in it
#   bash tests/other_release.sh --prepare  only builds or updates the root, with what the
#                                          suites need installed in it
#   bash tests/other_release.sh --which    the other release's code name, or nothing on a
#                                          machine that is neither release
#
# Needs root, or sudo, for debootstrap, mount and chroot. The root is kept in
# EXTREME_ROWS_ROOTS (/var/cache/extreme_rows unless set), as debian-CODENAME. Only /proc,
# /sys, a /dev of its own, /dev/pts and a tmpfs on /tmp (as Debian 13 has it, so that the tests
# meet it) are mounted into it, and each is unmounted on every way
# out, or at the next run's start if this one was killed; the copy of the project in it is
# replaced on each run, one run at a time.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
project=$PWD

this_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case $this_release in
  bookworm) release=trixie ;;
  trixie) release=bookworm ;;
  *) release= ;;
esac
prepare_only=0
case ${1:-} in
  --which)
    [ -z "$release" ] || echo "$release"
    exit 0 ;;
  --prepare) prepare_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--prepare | --which]" >&2; exit 2 ;;
esac
if [ -z "$release" ]; then
  echo "this machine is neither Debian 12 nor Debian 13 (${this_release:-no code name})" >&2
  exit 1
fi

run_as_root=()
[ "$(id -u)" = 0 ] || run_as_root=(sudo)
roots=${EXTREME_ROWS_ROOTS:-/var/cache/extreme_rows}
root=$roots/debian-$release

# The archive that this machine's own apt reads, from either format of its sources: the root
# takes its packages from the same place, with this machine's release named as the other.
sources_files() {
  ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    2>/dev/null || true
}
archive() {
  local file
  for file in $(sources_files); do
    case $file in
      *.sources)
        awk -v suite="$this_release" '
          function check() { if (found && uri != "") { print uri; exit } found = 0; uri = "" }
          /^[ \t]*$/ { check(); next }
          /^URIs:/ { uri = $2 }
          /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == suite) found = 1 }
          END { check() }' "$file" ;;
      *) awk -v suite="$this_release" '$1 == "deb" && $3 == suite { print $2; exit }' "$file" ;;
    esac
  done | head -n 1
}

# A busy mount is detached now and freed once its last user is gone.
unmount() {
  "${run_as_root[@]}" umount "$1" 2>/dev/null || "${run_as_root[@]}" umount -l "$1"
}

mounted=()
unmount_all() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; --index)); do
    unmount "${mounted[index]}" || true
  done
  mounted=()
}
trap unmount_all EXIT

mount_into_root() {
  local target=$root$1
  shift
  "${run_as_root[@]}" mount "$@" "$target"
  mounted+=("$target")
}

# A /dev of its own, with the nodes that the tests use, rather than this machine's.
make_dev() {
  mount_into_root /dev -t tmpfs -o mode=755,size=1m tmpfs
  local node
  for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
    read -r name major minor <<<"$node"
    "${run_as_root[@]}" mknod -m 666 "$root/dev/$name" c "$major" "$minor"
  done
  # FUSE, where this machine has it, for the case on a FUSE file system.
  [ ! -c /dev/fuse ] || "${run_as_root[@]}" mknod -m 666 "$root/dev/fuse" c 10 229
  "${run_as_root[@]}" mkdir "$root/dev/pts" "$root/dev/shm"
  mount_into_root /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts
  "${run_as_root[@]}" ln -s pts/ptmx "$root/dev/ptmx"
  "${run_as_root[@]}" ln -s /proc/self/fd "$root/dev/fd"
  local number=0
  for name in stdin stdout stderr; do
    "${run_as_root[@]}" ln -s "/proc/self/fd/$number" "$root/dev/$name"
    number=$((number + 1))
  done
  mount_into_root /dev/shm -t tmpfs -o mode=1777 tmpfs
}

# What a run that was killed left mounted in the root, deepest first: SIGKILL skips the trap,
# and a mount over a stale one fails with EBUSY ("already mounted"), as rm stops at one.
unmount_stale() {
  local target under
  under=$(readlink -m "$root")/
  awk -v under="$under" 'index($5 "/", under) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while IFS= read -r target; do
      echo "unmounting $target, left by an earlier run"
      unmount "$target"
    done
}

started=$SECONDS
# One run at a time in the root: each replaces the project's copy there and mounts into it.
# Only this shell holds the lock (the commands that run in the root get no copy of it), so a
# process that outlives its run in the root cannot keep the next run waiting.
"${run_as_root[@]}" mkdir -p "$roots"
lock=$roots/debian-$release.lock
[ -e "$lock" ] || "${run_as_root[@]}" touch "$lock"
exec 9<"$lock"
if ! flock -n 9; then
  echo "waiting for another run in $root"
  flock -w 1800 9 || { echo "another run has held $root for 30 minutes" >&2; exit 1; }
fi
unmount_stale

if [ ! -f "$root/.extreme_rows_root" ]; then
  mirror=$(archive)
  [ -n "$mirror" ] || { echo "no archive of $this_release among apt's sources" >&2; exit 1; }
  echo "making a root of Debian $release from $mirror in $root"
  [ ! -e "$root" ] || "${run_as_root[@]}" rm -rf --one-file-system "$root"
  "${run_as_root[@]}" debootstrap --variant=minbase "$release" "$root" "$mirror" \
    >"$roots/debootstrap-$release.log" 2>&1 9<&- ||
    { tail -n 20 "$roots/debootstrap-$release.log"; exit 1; }
  # The release's updates and security archive too, as a machine kept up to date reads them.
  "${run_as_root[@]}" rm -f "$root/etc/apt/sources.list"
  for file in $(sources_files); do
    sed "s/\\b$this_release\\b/$release/g" "$file" |
      "${run_as_root[@]}" tee "$root/etc/apt/sources.list.d/$(basename "$file")" >/dev/null
  done
  "${run_as_root[@]}" touch "$root/.extreme_rows_root"
fi
"${run_as_root[@]}" cp /etc/resolv.conf "$root/etc/resolv.conf"

# The root is a mount of its own, and a private one: in it the end-to-end cases that mount a
# file system of their own make a mount namespace (unshare sets the propagation of / there,
# which only a mount point has), and nothing mounted in the root reaches this machine's.
mount_into_root "" --bind "$root"
"${run_as_root[@]}" mount --make-private "$root"
mount_into_root /proc -t proc proc
mount_into_root /sys -t sysfs sysfs
make_dev
# /tmp a tmpfs, as Debian 13 mounts it (its tmp.mount), where the tests make their files.
mount_into_root /tmp -t tmpfs -o mode=1777,strictatime,nosuid,nodev,size=50%,nr_inodes=1m tmpfs

# The project as it stands here, tracked files and new ones, without builds.
copy=$root/work/extreme_rows
"${run_as_root[@]}" rm -rf --one-file-system "$copy"
"${run_as_root[@]}" mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
  tar --null -T - -cf - | "${run_as_root[@]}" tar -xf - -C "$copy"

# Inside the root: what the native suites need, the README's first command, then the suites.
first_command=$(sed -n '/^```sh$/{n;p;q}' README.md)
inside=$(cat <<'SCRIPT'
set -e
cd /work/extreme_rows
. /etc/os-release
echo "in $PRETTY_NAME"
# Exit 3: a suite's packages could not be had, and run_all.sh names it as skipped.
bash tests/setup.sh --install build package fuzz analysis libcxx >setup.log 2>&1 ||
  [ $? = 3 ] || { tail -n 30 setup.log; exit 1; }
[ "$PREPARE_ONLY" = 0 ] || exit 0
echo "the README's first command: $FIRST_COMMAND"
bash -c "$FIRST_COMMAND" >first.log 2>&1 || { cat first.log; exit 1; }
printf 'Najmniejsza znajduje sie we wierszu: 223\nNajwieksza znajduje sie we wierszu: 42\n' >first.want
tail -n 2 first.log | cmp -s first.want - || { cat first.log; echo "the first command gave another report"; exit 1; }
tail -n 2 first.log
bash tests/run_all.sh --native
SCRIPT
)
status=0
"${run_as_root[@]}" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 CI="${CI:-}" PREPARE_ONLY=$prepare_only FIRST_COMMAND="$first_command" FUZZ_SECONDS="${FUZZ_SECONDS_OTHER_RELEASE:-30}" \
  /bin/bash -c "$inside" 9<&- || status=$?
if [ "$prepare_only" = 1 ]; then
  echo "Debian $release root prepared: $((SECONDS - started)) s"
else
  echo "Debian $release root: $((SECONDS - started)) s"
fi
exit $status
