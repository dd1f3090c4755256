#!/bin/sh
# Builds every libFuzzer target (the CMake targets whose names end in _fuzz)
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs each
# for a bounded time.
#   tools/fuzz.sh [seconds per fuzzer, default 20]
# Corpora stay in build-fuzz/fuzz/; a crash leaves its input there and makes
# the script fail.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-20}
dir=build-fuzz
out=$dir/fuzz

for tool in clang clang++ ninja; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fuzz.sh: $tool is needed" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_TESTS=OFF \
  -DQEL_BUILD_FUZZERS=ON -DQEL_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fuzzers=$(ninja -C "$dir" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): phony$/\1/p' | grep -v '^cmake_' | sort -u)
[ -n "$fuzzers" ] || { echo "fuzz.sh: no fuzz targets found" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$dir" --target $fuzzers qel_fuzz_seeds

# Seeds of the meter-answer fuzzers: what the simulated meters send.
"$out/qel_fuzz_seeds" "$out"

# Seeds: prefs files as the system writes them. (The record-stream fuzzer's
# seeds, meter files made as the bundled sample is but with few results, come
# from qel_fuzz_seeds: a whole sample of 136 KB would make every input that
# large and slow the fuzzer a hundredfold.)
mkdir -p "$out/seeds-qel_prefs_fuzz"
printf 'initialTcpPort 5327\r\r\ntcpPort 5328\r\r\ndisableStereo 0\r\r\ndisableStrip 0\r\r\nFlags 4\r\r\nQelUUID 0a1b2c3d-0000-4000-8000-00000000abcd\r\r\n\0' \
  >"$out/seeds-qel_prefs_fuzz/server"
printf 'readMeter 1\r\r\nlaunchPathname "/opt/Clarivane Trevant/trevant"\r\r\n' >"$out/seeds-qel_prefs_fuzz/family"
printf 'launchPathname\nlaunchPathname \t "a"\n' >"$out/seeds-qel_prefs_fuzz/key"
# Seeds: update-service check answers.
mkdir -p "$out/seeds-patchwell_answer_fuzz"
printf '2.0;New version;FW 1.5;1;2048;2048;x:' >"$out/seeds-patchwell_answer_fuzz/answer"
printf 'a;b;c;d;e;f;;:trailing;text' >"$out/seeds-patchwell_answer_fuzz/empty-last"
printf '9.9;<div class="application">\xc3\xa9</div>;;-12;99999999999;;\xf0\x9f\x98\x80:' \
  >"$out/seeds-patchwell_answer_fuzz/numbers"
# Seeds: the start of a backup's meter part (clock, serial, a name).
mkdir -p "$out/seeds-backup_reader_fuzz"
printf '\016\0\0\0\036\0\0\0\003\0\0\0\011\0\0\0\014\0\0\0\0\0\0\0QT1234567\0\0\0\0\0Ana\0' \
  >"$out/seeds-backup_reader_fuzz/clock-and-names"
head -c 20000 /dev/zero | tr '\0' '\377' >"$out/seeds-backup_reader_fuzz/all-ones"

export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for f in $fuzzers; do
  echo "fuzz.sh: $f for $seconds s"
  mkdir -p "$out/corpus-$f" "$out/seeds-$f"
  "$out/$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$f-" "$out/corpus-$f" "$out/seeds-$f"
done
echo "fuzz.sh: no crash in $seconds s per fuzzer ($fuzzers)" | tr '\n' ' '
echo
