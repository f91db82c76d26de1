#!/usr/bin/env bash
# `analyse` of the 300-subject file (tools/make-subjects.py 300 1) from R and from the command
# line, side by side: the best of a few runs of each, on the same threads and the same seed.
# The command line is timed as a whole process (start, read, analyse, write JSON); R as the
# analyse() call in a session that has loaded the package (read, analyse, the five data frames).
# The goal is the R call within 1.2x of the command line.
#
#   bench/r_analyse.sh [MUTFREQ [THREADS [RUNS]]]   (default build/default/mutfreq, 4, 5)
#
# The package must be installed (tools/r-package, then R CMD INSTALL).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/default/mutfreq}")
threads=${2:-4}
runs=${3:-5}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
tools/make-subjects.py 300 1 > "$folder/subjects.csv"

best_cli=""
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$program" analyse --quiet --threads "$threads" --format json -o "$folder/out.json" \
    "$folder/subjects.csv"
  end=$(date +%s.%N)
  best_cli=$(echo "$start $end $best_cli" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
done

best_r=$(Rscript -e '
  suppressPackageStartupMessages(library(mutfreq))
  args <- commandArgs(TRUE)
  times <- replicate(as.integer(args[3]), system.time(
    suppressWarnings(analyse(args[1], threads = as.integer(args[2]))))[["elapsed"]])
  cat(min(times))' "$folder/subjects.csv" "$threads" "$runs")

echo "analyse of 300 subjects, $threads threads, best of $runs runs"
printf '  command line  %.3f s\n  R analyse()   %.3f s\n  ratio         %.2f\n' \
  "$best_cli" "$best_r" "$(echo "$best_r $best_cli" | awk '{print $1 / $2}')"
