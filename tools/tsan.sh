#!/bin/sh
# Builds the tests of the parts that run threads with ThreadSanitizer and
# runs each test program; a data race or a lock-order inversion makes the
# script fail. The parts: platform, server core, transports, drivers, client
# library and launch daemon; and of the main program the frame (the main
# view's poll thread), the screen host (saving), the link client, backups,
# the update library and flow, and report creation, with their end-to-end
# tests against the server program. The windows run on the headless backend.
#   tools/tsan.sh [gtest filter, default all]
#   JOBS=n limits the build's parallel jobs; PROGRAMS="a b" runs only those
#   test programs.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
filter=${1:-*}
dir=build-tsan
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
programs=${PROGRAMS:-"platform_tests qelserver_core_tests qeltransport_tests qelhid_tests qelhid_transport_tests
  qelserial_port_tests qelserial_pty_tests qeldrivers_tests quintara_read_tests quintara_write_tests
  qelclient_tests qellaunch_tests
  appframe_tests appframe_e2e_tests apphost_tests apphost_e2e_tests applink_tests applink_e2e_tests
  appbackup_tests appbackup_e2e_tests patchwell_tests appupdate_tests appupdate_e2e_tests reports_output_tests"}

# The build runs some of its own programs (the documents, the pictures),
# also under the sanitizer. Reports of races inside system libraries built
# without it are suppressed (tools/tsan.supp).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tools/tsan.supp ${TSAN_OPTIONS:-}"
cmake -S . -B "$dir" -G Ninja -DQEL_WERROR=ON -DQEL_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build "$dir" -j "$jobs" --target winQelServer zrvlaunchd $programs

export QEL_TEST_PROGRAM_DIR="$here/$dir/bin"
# Windows on the headless backend: no display, no toolkit threads that were
# not built with the sanitizer.
export QEL_UI_BACKEND=headless
unset DISPLAY WAYLAND_DISPLAY
# Each test runs in a process of its own, as ctest runs them: the mutexes
# of one test's objects are never taken for those of the next one at the
# same address.
failed=""
cd "$dir/tests"
for p in $programs; do
  echo "tsan.sh: $p"
  for t in $("./$p" --gtest_list_tests --gtest_filter="$filter" | awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}'); do
    "./$p" --gtest_brief=1 --gtest_filter="$t" >tsan-test.log 2>&1 || { cat tsan-test.log; failed="$failed $t"; }
  done
done
[ -z "$failed" ] || { echo "tsan.sh: failed:$failed" >&2; exit 1; }
echo "tsan.sh: no race reported"
