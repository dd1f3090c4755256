#!/bin/sh
# Runs a program under a virtual X server of its own. Xvfb picks a free
# display number itself (-displayfd), so runs side by side never take the
# same one (xvfb-run -a guesses a free number from the lock files, and two
# runs starting together can guess the same). Ends with 77, a test's
# "skipped", when Xvfb is not installed; the server ends with the program.
#
#   own_xvfb.sh <program> [arguments...]
set -eu
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "skipped: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
dir=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# The server writes its display number once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.1
  tries=$((tries + 1))
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
unset WAYLAND_DISPLAY || true
"$@"
