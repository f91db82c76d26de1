#!/usr/bin/env bash
# Builds the fuzz targets: AFL++ edge instrumentation (afl-clang-fast) with AddressSanitizer and
# UndefinedBehaviorSanitizer, every sanitizer report fatal so that the fuzzer sees it as a crash.
# The targets are BUILD_DIR/mutfreq (the classic program's standard input) and
# BUILD_DIR/table_reader_fuzz (the table reader of `mutfreq analyse`, on its standard input) and
# BUILD_DIR/peak_input_fuzz (the peak-table and sample-sheet readers and the calling of `mutfreq
# count`) and BUILD_DIR/trace_reader_fuzz (the trace reader, sizing and peak calling of .fsa/.hid
# files).
#
#   fuzz/build.sh [BUILD_DIR]      (default build/fuzz-afl)
#
# The floating-point options of CMakeLists.txt (-ffp-contract=off) apply here too.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/fuzz-afl}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# afl-clang-fast chooses its instrumentation itself; the sanitizers are passed explicitly rather
# than through AFL_USE_UBSAN, which would turn every report into a bare trap without a message.
CC=afl-clang-fast CXX=afl-clang-fast++ AFL_QUIET=1 cmake -S . -B "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUTFREQ_BUILD_TESTS=OFF -DMUTFREQ_BUILD_FUZZ=ON \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
AFL_QUIET=1 cmake --build "$build_dir" -j2 --target mutfreq table_reader_fuzz peak_input_fuzz \
  trace_reader_fuzz model_input_fuzz >/dev/null
echo "fuzz/build.sh: built $build_dir/mutfreq, $build_dir/table_reader_fuzz," \
  "$build_dir/peak_input_fuzz, $build_dir/trace_reader_fuzz and $build_dir/model_input_fuzz"
