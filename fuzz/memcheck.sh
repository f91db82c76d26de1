#!/usr/bin/env bash
# Runs the test suite and mutfreq itself under Valgrind's memcheck: every test executable (with the
# whole-program tests' mutfreq runs traced too when MEMCHECK_CHILDREN=1, which is far slower), then
# mutfreq on every seed input in fuzz/corpus and on a full-capacity record, and the table reader's
# fuzz driver on every seed input in fuzz/corpus_tables. Fails on any memcheck
# error (invalid read or write, use of an uninitialised value, bad free) and on any leak that is
# not still reachable at exit. A test that fails its own assertions under Valgrind is reported but
# is no memcheck error: tests that run this executable again through /proc/self/exe reach Valgrind
# itself, and the mathematical library may pick other code paths on Valgrind's simulated processor,
# which moves the last bits of some results.
#
#   fuzz/memcheck.sh [BUILD_DIR]      (default build/memcheck, an optimised build with debug info)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/memcheck}
cmake --preset default -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUTFREQ_BUILD_FUZZ=ON \
  >/dev/null
cmake --build "$build_dir" -j2 >/dev/null

# Exit code 99 marks a memcheck finding, apart from the program's own 0 and 1.
leaks=definite,indirect,possible
valgrind_args=(--tool=memcheck --error-exitcode=99 --leak-check=full "--show-leak-kinds=$leaks"
  "--errors-for-leak-kinds=$leaks" --quiet)
if [ "${MEMCHECK_CHILDREN:-0}" = 1 ]; then
  valgrind_args+=(--trace-children=yes)
fi
log_dir=$build_dir/memcheck-logs
rm -rf "$log_dir"
mkdir -p "$log_dir"

failures=0
check() {
  # check NAME ACCEPTED_EXIT_CODES COMMAND... : runs the command under memcheck with its log in
  # $log_dir/NAME.log and counts a failure for an exit code outside the accepted ones.
  local name=$1 accepted=$2
  shift 2
  local code=0
  valgrind "${valgrind_args[@]}" --log-file="$log_dir/$name.%p.log" "$@" \
    >"$log_dir/$name.out" 2>&1 || code=$?
  if [[ " $accepted " == *" $code "* ]]; then
    echo "memcheck: $name: clean (exit code $code)"
  elif [[ $name == test_* && $code == 1 ]]; then
    echo "memcheck: $name: no memcheck error, but tests failed under Valgrind:" \
      "$(grep -c '^\[  FAILED  \] .*)$' "$log_dir/$name.out" || true), see $log_dir/$name.out"
  else
    echo "memcheck: $name: exit code $code, see $log_dir/$name.*"
    failures=$((failures + 1))
  fi
}

for exe in "$build_dir"/tests/test_*; do
  [ -x "$exe" ] || continue
  check "$(basename "$exe")" 0 "$exe"
done

for input in fuzz/corpus/*; do
  name=mutfreq-$(basename "$input")
  check "$name" "0 1" "$build_dir/mutfreq" <"$input"
done
fuzz/full_record.py random 7 >"$log_dir/full_capacity.in"
check mutfreq-full_capacity 0 "$build_dir/mutfreq" <"$log_dir/full_capacity.in"

for input in fuzz/corpus_tables/*; do
  name=table_reader-$(basename "$input")
  check "$name" "0 1" "$build_dir/table_reader_fuzz" <"$input"
done

# A log that is not empty holds a report even when the exit code was accepted (a forked child's).
reports=$(find "$log_dir" -name '*.log' -size +0 | sort)
if [ -n "$reports" ]; then
  echo "memcheck: reports in:"
  echo "$reports"
  failures=$((failures + 1))
fi
if [ "$failures" -gt 0 ]; then
  echo "memcheck: $failures failure(s)"
  exit 1
fi
echo "memcheck: no errors, no leaks"
