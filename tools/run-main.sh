#!/bin/sh
# The main job: the device-access server in console mode. Stop it with Ctrl-C.
set -eu
bin=${1:-build/bin}
exec "$bin/winQelServer" console
