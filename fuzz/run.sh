#!/usr/bin/env bash
# Builds the instrumented fuzz targets (fuzz/build.sh) and fuzzes each with AFL++, one after the
# other, sharing the given number of seconds evenly between them. Then prints each fuzzer's figures
# and exits non-zero if any saved a crash (every AddressSanitizer or UndefinedBehaviorSanitizer
# report included) or a hang.
#
#   fuzz/run.sh SECONDS [extra afl-fuzz arguments]
#
# Targets (all five by default):
#   mutfreq       the classic program's standard input; seeds fuzz/corpus, tokens fuzz/mutfreq.dict
#   table_reader  the table reader of `mutfreq analyse` (build/fuzz-afl/table_reader_fuzz); seeds
#                 fuzz/corpus_tables, tokens fuzz/table_reader.dict
#   peak_input    the peak-table and sample-sheet readers and the calling of `mutfreq count`
#                 (build/fuzz-afl/peak_input_fuzz: the sheet, a form feed, the peak table); seeds
#                 fuzz/corpus_peaks, tokens fuzz/peak_input.dict
#   trace_reader  the trace reader, sizing and peak calling of .fsa/.hid files
#                 (build/fuzz-afl/trace_reader_fuzz); seeds fuzz/corpus_traces (written by the
#                 trace tests' writer), tokens fuzz/trace_reader.dict
#   model_input   the cohort model's formula, covariates reader and design
#                 (build/fuzz-afl/model_input_fuzz: a formula line, then the covariates); seeds
#                 fuzz/corpus_model, tokens fuzz/model_input.dict
#
# Environment:
#   FUZZ_TARGETS  the targets to fuzz, blank-separated (default "mutfreq table_reader peak_input
#                 trace_reader model_input")
#   FUZZ_OUT      output directory (default build/fuzz-findings); the findings of a target are in
#                 $FUZZ_OUT/TARGET/default/crashes and .../hangs, to be replayed with
#                 build/fuzz-afl/mutfreq < FILE or build/fuzz-afl/table_reader_fuzz < FILE
#   FUZZ_RESUME   1 to continue the sessions already in FUZZ_OUT instead of starting afresh
#   FUZZ_SEEDS    directory of seed inputs in place of the target's own (for instance the queue of
#                 an earlier session together with new seeds); only with a single target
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
read -r -a targets <<<"${FUZZ_TARGETS:-mutfreq table_reader peak_input trace_reader model_input}"
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz/run.sh: FUZZ_TARGETS names no target" >&2
  exit 2
fi
if [ -n "${FUZZ_SEEDS:-}" ] && [ "${#targets[@]}" -gt 1 ]; then
  echo "fuzz/run.sh: FUZZ_SEEDS needs a single target in FUZZ_TARGETS" >&2
  exit 2
fi
share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then
  share=1
fi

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

failed=0
for target in "${targets[@]}"; do
  case $target in
  mutfreq)
    exe=$build_dir/mutfreq seeds=fuzz/corpus dict=fuzz/mutfreq.dict ;;
  table_reader)
    exe=$build_dir/table_reader_fuzz seeds=fuzz/corpus_tables dict=fuzz/table_reader.dict ;;
  peak_input)
    exe=$build_dir/peak_input_fuzz seeds=fuzz/corpus_peaks dict=fuzz/peak_input.dict ;;
  trace_reader)
    exe=$build_dir/trace_reader_fuzz seeds=fuzz/corpus_traces dict=fuzz/trace_reader.dict ;;
  model_input)
    exe=$build_dir/model_input_fuzz seeds=fuzz/corpus_model dict=fuzz/model_input.dict ;;
  *)
    echo "fuzz/run.sh: unknown target '$target' (mutfreq, table_reader, peak_input," \
      "trace_reader, model_input)" >&2
    exit 2 ;;
  esac
  target_out=$out/$target
  input=${FUZZ_SEEDS:-$seeds}
  if [ "${FUZZ_RESUME:-0}" = 1 ] && [ -f "$target_out/default/fuzzer_stats" ]; then
    input=-
  else
    rm -rf "$target_out"
  fi
  mkdir -p "$target_out"

  log=$target_out/afl-fuzz.log
  echo "fuzz/run.sh: $target: fuzzing for $share s (hang after ${timeout_ms} ms); log in $log"
  if ! afl-fuzz -i "$input" -o "$target_out" -x "$dict" -t "$timeout_ms" -V "$share" "$@" \
    -- "$exe" >"$log" 2>&1; then
    tail -n 30 "$log"
    echo "fuzz/run.sh: $target: afl-fuzz failed" >&2
    failed=1
    continue
  fi

  stats=$target_out/default/fuzzer_stats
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
  echo "fuzz/run.sh: $target: run time $(stat run_time) s, executions $(stat execs_done)" \
    "($(stat execs_per_sec)/s), corpus $(stat corpus_count paths_total)" \
    "(found $(stat corpus_found paths_found)), edges $(stat edges_found) of $(stat total_edges)," \
    "bitmap coverage $(stat bitmap_cvg), stability $(stat stability), crashes $crashes," \
    "hangs $hangs"

  findings=$(find "$target_out/default/crashes" "$target_out/default/hangs" -type f -name 'id:*' \
    2>/dev/null)
  if [ "$crashes" != 0 ] || [ "$hangs" != 0 ] || [ -n "$findings" ]; then
    echo "fuzz/run.sh: $target: findings (replay with $exe < FILE):" >&2
    echo "$findings" >&2
    failed=1
  else
    echo "fuzz/run.sh: $target: no crash, no hang"
  fi
done
exit "$failed"
