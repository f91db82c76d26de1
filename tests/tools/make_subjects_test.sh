#!/usr/bin/env bash
# tools/make-subjects.py as a user meets it: --help and a wrong argument answer in words (exit 0
# and 2, no traceback), and the table it writes is one mutfreq analyse reads, the same bytes for
# the same arguments.
#     tests/tools/make_subjects_test.sh path/to/mutfreq path/to/make-subjects.py
set -uo pipefail

exe=$1
tool=$2
failures=0
check() { # NAME COMMAND...: one line ok/not ok
    local name=$1
    shift
    if "$@"; then
        echo "ok - $name"
    else
        echo "not ok - $name"
        failures=$((failures + 1))
    fi
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 "$tool" --help >"$dir/help" 2>"$dir/help.err"
check "--help: exit 0" test $? = 0
check "--help: the usage line first" grep -q '^usage: make-subjects.py \[-h\] \[subjects\] \[seed\]' "$dir/help"
check "--help: nothing on stderr" test ! -s "$dir/help.err"

for wrong in x -3 "1 2 3"; do
    # shellcheck disable=SC2086 # "1 2 3" is three arguments
    python3 "$tool" -- $wrong >"$dir/out" 2>"$dir/err"
    check "'$wrong': exit 2" test $? = 2
    check "'$wrong': no traceback" test "$(grep -c Traceback "$dir/err")" = 0
    check "'$wrong': nothing on stdout" test ! -s "$dir/out"
done

python3 "$tool" 7 3 >"$dir/a.csv"
python3 "$tool" 7 3 >"$dir/b.csv"
check "the same arguments give the same bytes" cmp -s "$dir/a.csv" "$dir/b.csv"
"$exe" analyse -q --replicates 20 --format tsv "$dir/a.csv" >"$dir/a.tsv"
check "mutfreq analyse reads the table" test $? = 0
check "one row per subject" test "$(wc -l <"$dir/a.tsv")" = 8

echo "$failures failed"
test "$failures" = 0
