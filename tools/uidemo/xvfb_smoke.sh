#!/bin/sh
# Runs the demonstration program on the GTK backend under a virtual X server
# (xvfb-run) and leaves its screenshot at the given path. Ends with 77, the
# test's "skipped", when xvfb-run is not installed.
#
#   xvfb_smoke.sh <uidemo> <screenshot.png>
set -eu
demo=$1
out=$2
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
rm -f "$out"
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$demo" "$out"
