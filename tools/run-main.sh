#!/bin/sh
# The main job: the device-access server in console mode with the bundled
# sample meter attached as a device. Stop it with Ctrl-C.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
exec "$bin/winQelServer" console -f "$root/assets/sample/sample-meter.qel"
