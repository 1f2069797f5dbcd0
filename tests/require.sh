# Sourced by the test scripts: a tool that a test needs. When it is missing the test is skipped
# (exit 77), naming the package that brings it (tests/setup.sh installs them all), and under
# CI=true it fails.
require() {
  command -v "$1" >/dev/null && return 0
  if [ "${CI:-}" = true ]; then
    echo "$1 is missing (package $2)"
    exit 1
  fi
  echo "skipped: $1 is missing (package $2)"
  exit 77
}
