#!/bin/sh
# Installs what the build needs from Debian's packages, builds, and then
#   run   starts the main job
#   test  runs every test, then again under AddressSanitizer and
#         UndefinedBehaviorSanitizer (float-to-int overflow included: the
#         build adds -fsanitize=float-cast-overflow to "undefined")
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
what=${1:-test}

install_packages() {
  pkgs=$(grep -v '^#' tools/packages.txt | tr '\n' ' ')
  missing=""
  for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {  # build <dir> [cmake options...]
  dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

install_packages
case "$what" in
  run)
    build build
    exec tools/run-main.sh build/bin
    ;;
  test)
    build build
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
    build build-san -DQEL_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$here/tools/lsan.supp" \
      ctest --test-dir build-san --output-on-failure -j "$jobs" --timeout 600
    # The parsers of outside input, fuzzed for a bounded time.
    tools/fuzz.sh 15
    ;;
  *)
    echo "usage: tools/setup.sh run|test" >&2
    exit 2
    ;;
esac
