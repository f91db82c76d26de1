#!/bin/sh
# Writes every output of `mutfreq analyse` over the examples and a generated 50-subject file into
# DIR, one file per case, so that two builds' outputs can be compared with `diff -r`.
#   tools/compare-outputs.sh MUTFREQ DIR
set -eu
bin=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
ex=$here/examples
mkdir -p "$out"
python3 "$here/tools/make-subjects.py" 50 7 > "$out/subjects50.csv"
run() { # NAME ARGS...: stdout, stderr and the exit status of one run
    name=$1
    shift
    "$bin" "$@" > "$out/$name.out" 2> "$out/$name.err" || echo "exit $?" >> "$out/$name.err"
}
for input in example_wide.csv example_long.tsv subjects.csv subjects50.csv; do
    file=$ex/$input
    [ -f "$file" ] || file=$out/$input
    for format in text tsv csv json; do
        run "$input.$format" analyse -q --format "$format" "$file"
        run "$input.$format.level" analyse -q --level 0.8 --format "$format" "$file"
        run "$input.$format.alleles" analyse -q --alleles --format "$format" "$file"
    done
    run "$input.report" analyse -q --level 0.8 --report "$out/$input.report.html" "$file"
    run "$input.report95" analyse -q --report "$out/$input.report95.html" "$file"
    run "$input.classic" analyse -q --format classic --report "$out/$input.classic.html" "$file"
done
for format in text tsv csv json classic; do
    run "peaks.$format" analyse -q --format "$format" --samples "$ex/peaks_sheet.csv" \
        --marker D5S1 --repeat-unit 4 "$ex/peaks_export.txt"
    run "peaks.$format.level" analyse -q --level 0.8 --format "$format" --samples \
        "$ex/peaks_sheet.csv" --marker D5S1 --repeat-unit 4 "$ex/peaks_export.txt"
done
run peaks.report analyse -q --level 0.8 --report "$out/peaks.report.html" --samples \
    "$ex/peaks_sheet.csv" --marker D5S1 --repeat-unit 4 "$ex/peaks_export.txt"
# The report quotes its command line and input paths: the program's path and DIR are replaced by
# fixed words so that two builds' outputs compare.
for f in "$out"/*.html; do
    sed -e "s|$out|DIR|g" -e "s|$bin|MUTFREQ|g" "$f" > "$f.tmp"
    mv "$f.tmp" "$f"
done
