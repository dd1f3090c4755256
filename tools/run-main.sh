#!/bin/sh
# The main job: the device-access server in console mode with the bundled
# sample meter attached as a device (a copy whose readings end today, made by
# run-meter.sh), and the main program, which connects to the server and shows
# the meter. With a display (DISPLAY or WAYLAND_DISPLAY) the program opens
# its window and the job ends when the window is closed; without one it runs
# headless until the meter is connected and its first screen painted, and
# writes a picture of its window to build/main-job.png.
# The server's own log goes to build/main-job-server.log.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
log=$root/build/main-job-server.log
picture=$root/build/main-job.png
meter=$root/build/main-job-meter.qel
"$root/tools/run-meter.sh" "$meter" "$bin"
"$bin/winQelServer" console -f "$meter" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT INT TERM
# The program's diagnostic lines go to build/main-job-program.log.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "The main program's window is open; close it to end the job."
  "$bin/trevant" 2>"$root/build/main-job-program.log"
else
  "$bin/trevant" --snapshot "$picture" 2>"$root/build/main-job-program.log"
fi
echo
echo "(the server's log is in $log, the program's in $root/build/main-job-program.log)"
