#!/bin/sh
# Runs a command in the current directory made a fresh file system of the type and mount
# options given, with the files that the directory held copied onto it. It runs in a mount
# namespace of its own (and a user namespace, so that no root is needed), which takes the file
# system and every change to its files with it when the command ends; the command's standard
# streams and other open files are the caller's.
#
#   mounted.sh TYPE OPTIONS CMD [ARG...]
#
# tmpfs with huge=always keeps its files in large pages, as the page cache keeps a file read
# back on some kernels; ramfs stamps a change at the clock's tick.
set -eu
# Root needs no user namespace, and may not make one in a chroot (as the other Debian release's
# root is, whose / is a mount of its own, so that unshare can make it private).
namespaces="--map-root-user --mount"
[ "$(id -u)" != 0 ] || namespaces=--mount
# shellcheck disable=SC2086
exec unshare $namespaces sh -c '
  set -eu
  type=$1 options=$2
  shift 2
  here=$(pwd)
  saved=$(mktemp -d)
  cp -a . "$saved"/
  mount -t "$type" -o "$options" "$type" "$here"
  cd "$here"
  cp -a "$saved"/. .
  rm -rf "$saved"
  exec "$@"' mounted "$@"
