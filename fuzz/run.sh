#!/usr/bin/env bash
# Builds the instrumented mutfreq (fuzz/build.sh) and fuzzes its standard input with AFL++ for the
# given number of seconds, starting from the seed inputs in fuzz/corpus and the tokens in
# fuzz/mutfreq.dict. Then prints the fuzzer's figures and exits non-zero if it saved any crash
# (every AddressSanitizer or UndefinedBehaviorSanitizer report included) or any hang.
#
#   fuzz/run.sh SECONDS [extra afl-fuzz arguments]
#
# Environment:
#   FUZZ_OUT      output directory (default build/fuzz-findings); findings are in
#                 $FUZZ_OUT/default/crashes and .../hangs, to be replayed with
#                 build/fuzz-afl/mutfreq < FILE
#   FUZZ_RESUME   1 to continue the session already in FUZZ_OUT instead of starting afresh
#   FUZZ_SEEDS    directory of seed inputs (default fuzz/corpus), for instance the queue of an
#                 earlier session together with new seeds
#   FUZZ_TIMEOUT  milliseconds after which a run counts as a hang (default 2000); a hang is saved
#                 only if the input runs over twice that time again
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: fuzz/run.sh SECONDS [extra afl-fuzz arguments]" >&2
  exit 2
fi
seconds=$1
shift
out=${FUZZ_OUT:-build/fuzz-findings}
timeout_ms=${FUZZ_TIMEOUT:-2000}
build_dir=build/fuzz-afl

fuzz/build.sh "$build_dir"

# Headless and unprivileged-friendly: no screen, no CPU frequency or core-dump set-up checks, no
# pinning to a core (the machine is shared), shorter calibration of the slow analysis inputs, and
# a hang confirmed by a second run with twice the time, so that a busy machine raises no false one.
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
export AFL_FAST_CAL=1 AFL_HANG_TMOUT=$((2 * timeout_ms))
# Every sanitizer report aborts, so that the fuzzer records it as a crash rather than reading the
# sanitizer's exit code as one of the program's own fatal exits. A too-large allocation returns
# null (std::bad_alloc), which the program handles itself. The leak check at exit is off: it would
# triple the time of each run, and the test suite's sanitizer and Valgrind runs look for leaks.
asan_options=(abort_on_error=1 symbolize=0 detect_leaks=0 allocator_may_return_null=1
  malloc_context_size=0 detect_odr_violation=0)
ASAN_OPTIONS=$(IFS=:; echo "${asan_options[*]}")
export ASAN_OPTIONS
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0:print_stacktrace=0

input=${FUZZ_SEEDS:-fuzz/corpus}
if [ "${FUZZ_RESUME:-0}" = 1 ] && [ -f "$out/default/fuzzer_stats" ]; then
  input=-
else
  rm -rf "$out"
fi
mkdir -p "$out"

log=$out/afl-fuzz.log
echo "fuzz/run.sh: fuzzing for $seconds s (hang after ${timeout_ms} ms); log in $log"
if ! afl-fuzz -i "$input" -o "$out" -x fuzz/mutfreq.dict -t "$timeout_ms" -V "$seconds" "$@" \
  -- "$build_dir/mutfreq" >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "fuzz/run.sh: afl-fuzz failed" >&2
  exit 1
fi

stats=$out/default/fuzzer_stats
stat() {
  # The first of the named fields present in fuzzer_stats (names changed between AFL++ versions).
  local name
  for name in "$@"; do
    local value
    value=$(sed -n "s/^$name *: *//p" "$stats")
    if [ -n "$value" ]; then
      echo "$value"
      return
    fi
  done
  echo "?"
}
crashes=$(stat saved_crashes unique_crashes)
hangs=$(stat saved_hangs unique_hangs)
echo "fuzz/run.sh: run time $(stat run_time) s, executions $(stat execs_done)" \
  "($(stat execs_per_sec)/s), corpus $(stat corpus_count paths_total)" \
  "(found $(stat corpus_found paths_found)), edges $(stat edges_found) of $(stat total_edges)," \
  "bitmap coverage $(stat bitmap_cvg), stability $(stat stability), crashes $crashes," \
  "hangs $hangs"

findings=$(find "$out/default/crashes" "$out/default/hangs" -type f -name 'id:*' 2>/dev/null)
if [ "$crashes" != 0 ] || [ "$hangs" != 0 ] || [ -n "$findings" ]; then
  echo "fuzz/run.sh: findings (replay with $build_dir/mutfreq < FILE):" >&2
  echo "$findings" >&2
  exit 1
fi
echo "fuzz/run.sh: no crash, no hang"
