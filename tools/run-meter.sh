#!/bin/sh
# The main job's meter: the bundled sample meter (assets/sample) made again
# by its generator to end today, so that its newest readings are from the
# day the job runs and the reports' preset time frames, which end today,
# hold readings. The generator makes the same meter for any end date, moved
# by whole days; the bundled file, which the tests read, stays as it is.
#
#   run-meter.sh OUTPUT [PROGRAM_FOLDER]   (the build's program folder by default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${2:-$root/build/bin}
"$bin/qelsample" --end today -o "$1" >/dev/null
