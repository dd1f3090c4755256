#!/bin/sh
# Runs the demonstration program on the GTK backend under a virtual X server
# of its own (tools/own_xvfb.sh) and leaves its screenshot at the given path.
# Ends with 77, the test's "skipped", when Xvfb is not installed.
#
#   xvfb_smoke.sh <uidemo> <screenshot.png>
set -eu
demo=$1
out=$2
rm -f "$out"
exec sh "$(dirname "$0")/../own_xvfb.sh" "$demo" "$out"
