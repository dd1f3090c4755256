#!/bin/sh
# The main job: the device-access server in console mode with the bundled
# sample meter attached as a device, and a client that logs in, reads the
# meter through the server and shows what it read. The server's own log goes
# to build/main-job-server.log.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
log=$root/build/main-job-server.log
"$bin/winQelServer" console -f "$root/assets/sample/sample-meter.qel" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT INT TERM
"$bin/qelcli" read
echo
echo "(the server's log is in $log)"
