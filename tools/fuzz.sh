#!/bin/sh
# Builds the libFuzzer targets with clang (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   tools/fuzz.sh [seconds per fuzzer, default 20]
# New corpus entries stay in build-fuzz/fuzz/; a crash leaves its input there
# and makes the script fail.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-20}
dir=build-fuzz

for tool in clang clang++; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fuzz.sh: $tool is needed (apt-get install clang)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_TESTS=OFF \
  -DQEL_BUILD_FUZZERS=ON -DQEL_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" --target qel_records_fuzz qel_prefs_fuzz

out=$dir/fuzz
mkdir -p "$out/corpus-records" "$out/corpus-prefs" "$out/seeds-prefs"
# Seeds: the bundled sample meter read, and prefs files as the system writes them.
printf 'initialTcpPort 5327\r\r\ntcpPort 5328\r\r\ndisableStereo 0\r\r\ndisableStrip 0\r\r\nFlags 4\r\r\nQelUUID 0a1b2c3d-0000-4000-8000-00000000abcd\r\r\n\0' \
  >"$out/seeds-prefs/server"
printf 'readMeter 1\r\r\nlaunchPathname "/opt/Clarivane Trevant/trevant"\r\r\n' >"$out/seeds-prefs/family"
printf 'launchPathname\nlaunchPathname \t "a"\n' >"$out/seeds-prefs/key"

export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$out/qel_records_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$out/records-" "$out/corpus-records" assets/sample
"$out/qel_prefs_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$out/prefs-" "$out/corpus-prefs" "$out/seeds-prefs"
echo "fuzz.sh: no crash in ${seconds} s per fuzzer"
