#!/usr/bin/env bash
# Runs unit tests with their files on a tmpfs that keeps them in large pages, as the page cache
# keeps a file read back on some kernels: the tests that need such a file, which /tmp on a disk
# never gives, then meet it. The tmpfs is mounted in a mount namespace of the run's own
# (tests/end_to_end/mounted.sh), over a fresh folder.
#
#   on_a_large_page_tmpfs.sh UNIT_TESTS GTEST_FILTER
#
# Exit 77 (skipped) where no mount namespace can be had or the kernel keeps no tmpfs in large
# pages; under CI=true that fails instead.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
unit_tests=$1 filter=$2
cannot() {
  echo "$*"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
policy=/sys/kernel/mm/transparent_hugepage/shmem_enabled
[ -r "$policy" ] && ! grep -q '\[deny\]' "$policy" || cannot "this kernel keeps no tmpfs in large pages"
namespaces=(--map-root-user --mount)
[ "$(id -u)" != 0 ] || namespaces=(--mount)
unshare "${namespaces[@]}" true 2>/dev/null || cannot "no mount namespace can be had here"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
sh "$here/end_to_end/mounted.sh" tmpfs "huge=always,size=1g,mode=0755" \
  sh -c 'TMPDIR=$PWD exec "$@"' tmpdir "$unit_tests" --gtest_filter="$filter"
