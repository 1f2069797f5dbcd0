#!/bin/sh
# Runs a command in the current directory made a tmpfs that keeps its files in large pages,
# with the files that the directory held copied onto it: liczby.txt is then a file whose pages
# are cached large, which the program sees in place. It runs in a mount namespace of its own
# (and a user namespace, so that no root is needed), which takes the tmpfs and every change to
# its files with it when the command ends; the command's standard streams are the caller's.
#
#   in_large_pages.sh CMD [ARG...]
set -eu
exec unshare --map-root-user --mount sh -c '
  set -eu
  here=$(pwd)
  saved=$(mktemp -d)
  cp -a . "$saved"/
  mount -t tmpfs -o huge=always,size=4g,mode=0755 tmpfs "$here"
  cd "$here"
  cp -a "$saved"/. .
  rm -rf "$saved"
  exec "$@"' in_large_pages "$@"
