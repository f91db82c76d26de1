#!/usr/bin/env bash
# Whole-program checks of the files mutfreq writes and of its failures, on private files only:
# every device, FIFO and link is made inside a fresh temporary folder (mknod, mkfifo, ln -s), never
# a system path. Each check prints "ok - NAME" or "not ok - NAME: why"; the exit code is 1 if any
# failed. The character-device cases need root (mknod), as CI runs; elsewhere they are skipped.
#
#     tests/output/output_files_test.sh path/to/mutfreq path/to/examples
set -uo pipefail

exe=$(realpath "$1")
examples=$(realpath "$2")
dir=$(mktemp -d)
reader_pid=
cleanup() {
    [[ -n $reader_pid ]] && kill "$reader_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir" || exit 1

failures=0
ok() { echo "ok - $1"; }
fail() {
    echo "not ok - $1: $2"
    failures=$((failures + 1))
}
# check NAME CONDITION...: the condition is a command.
check() {
    local name=$1
    shift
    if "$@"; then ok "$name"; else fail "$name" "failed: $*"; fi
}
is_root() { [[ $(id -u) == 0 ]]; }

# The files of a folder with their kind, mode, size and checksum: a folder "as it was" lists the
# same.
listing() {
    (cd "$1" && find . -mindepth 1 -printf '%y %m %s %p\n' | sort &&
        find . -mindepth 1 -type f -exec sha256sum {} + | sort -k2)
}

cp "$examples/example_wide.csv" in.csv
expected=$("$exe" analyse -q --format tsv in.csv)
bad_data="subject,progenitors,ge,wells,88,94,98
s,94/98,0.75,120,300,66,88
"
lines() { printf '%s' "$1" | grep -c ''; }

# ---- each kind of target keeps its kind and mode and gets the output --------------------------

mkdir kinds
if is_root; then
    mknod kinds/null c 1 3
    "$exe" analyse -q --format tsv -o kinds/null in.csv
    code=$?
    check "a character device is written in place (exit 0)" test "$code" = 0
    check "a character device stays a character device" test -c kinds/null
    check "no temporary file beside the device" test -z "$(find kinds -name '.mf*')"

    # A write error in place is reported: a private /dev/full.
    mknod kinds/full c 1 7
    err=$("$exe" analyse -q --format tsv -o kinds/full in.csv 2>&1 >/dev/null)
    code=$?
    check "a full device as -o: exit 1" test "$code" = 1
    check "a full device as -o: one line on stderr" test "$(lines "$err")" = 1
    check "a full device stays a device" test -c kinds/full
else
    echo "ok - # SKIP character devices need root"
fi

mkfifo kinds/fifo
cat kinds/fifo >from_fifo &
reader_pid=$!
"$exe" analyse -q --format tsv -o kinds/fifo in.csv
code=$?
wait "$reader_pid"
reader_pid=
check "a FIFO is written in place (exit 0)" test "$code" = 0
check "a FIFO's reader gets the output" test "$(cat from_fifo)" = "$expected"
check "a FIFO stays a FIFO" test -p kinds/fifo

echo old >kinds/target
ln -s target kinds/link
"$exe" analyse -q --format tsv -o kinds/link in.csv
check "a symbolic link stays a link" test -L kinds/link
check "a link's target gets the output" test "$(cat kinds/target)" = "$expected"

ln -s new_target kinds/dangling
"$exe" analyse -q --format tsv -o kinds/dangling in.csv
check "a dangling link's target is made" test "$(cat kinds/new_target)" = "$expected"
check "a dangling link stays a link" test -L kinds/dangling

for mode in 600 444 751; do
    echo old >kinds/mode$mode
    chmod "$mode" kinds/mode$mode
    "$exe" analyse -q --format tsv -o kinds/mode$mode in.csv
    check "a $mode file gets the output" test "$(cat kinds/mode$mode)" = "$expected"
    check "a $mode file keeps its mode" test "$(stat -c %a kinds/mode$mode)" = "$mode"
done

# A link to this process's standard output (as /dev/stdout is) is written on standard output.
ln -s /proc/self/fd/1 kinds/stdout
out=$("$exe" analyse -q --format tsv -o kinds/stdout in.csv | cat)
check "a link to standard output writes on standard output" test "$out" = "$expected"
check "a link to standard output stays a link" test -L kinds/stdout

# A target name of 255 bytes: the temporary name is short whatever the target's.
long_name=$(printf 'x%.0s' {1..251}).tsv
"$exe" analyse -q --format tsv -o "kinds/$long_name" in.csv
check "a 255-byte target name is written" test "$(cat "kinds/$long_name")" = "$expected"

# ---- names refused before any work, and failures that leave the folder as it was --------------

mkdir refused
cp in.csv refused/in.csv
cp in.csv refused/in.html
echo report >refused/r.html
echo out >refused/out.tsv
before=$(listing refused)
usage_case() { # NAME ARGS...: exit 2, the folder unchanged
    local name=$1
    shift
    err=$(cd refused && "$exe" analyse -q "$@" 2>&1)
    local code=$?
    check "$name: exit 2" test "$code" = 2
    check "$name: one line" test "$(lines "$err")" = 1
    check "$name: folder unchanged" test "$(listing refused)" = "$before"
}
usage_case "-o naming the input" -o in.csv in.csv
usage_case "--report naming the input" --report in.html in.html
usage_case "-o and --report naming one file" -o r.html --report r.html in.csv
usage_case "-o and --report naming one new file" -o new.html --report ./new.html in.csv
ln -s in.csv refused/alias.csv
before=$(listing refused)
usage_case "-o naming the input through a link" -o alias.csv in.csv

# The other commands check their outputs the same way.
err=$(cd refused && "$exe" compare -o in.csv --report r.html in.csv 2>&1)
check "compare -o naming its input: exit 2" test "$?" = 2
err=$(cd refused && "$exe" plan --design in.csv -o in.csv --progenitor-rate 0.6 \
    --fraction 0.01 --simulations 10 --likelihood-only -q 2>&1)
check "plan -o naming its design: exit 2" test "$?" = 2
check "compare and plan: folder unchanged" test "$(listing refused)" = "$before"

printf '%s' "$bad_data" >refused/bad.csv
before=$(listing refused)
(cd refused && "$exe" analyse -q --report r.html -o out.tsv bad.csv 2>/dev/null)
code=$?
check "bad data: exit 1" test "$code" = 1
check "bad data: folder unchanged" test "$(listing refused)" = "$before"

(cd refused && "$exe" analyse -q --report new.html -o "$dir/nonexistent/x.tsv" in.csv 2>/dev/null)
code=$?
check "-o into a missing folder: exit 1" test "$code" = 1
check "-o into a missing folder: no report" test "$(listing refused)" = "$before"

(cd refused && "$exe" analyse -q -o new.tsv --report "$dir/refused" in.csv 2>/dev/null)
check "--report naming a folder: folder unchanged" test "$(listing refused)" = "$before"

# Refused before any analysis: a million replicates would take minutes.
start=$SECONDS
err=$("$exe" analyse -q --replicates 1000000 -o "$dir/nonexistent/x.tsv" in.csv 2>&1)
code=$?
check "-o into a missing folder fails before the analysis" test $((SECONDS - start)) -lt 5
check "-o into a missing folder names it" test "$err" = \
    "mutfreq: cannot write $dir/nonexistent/x.tsv: folder $dir/nonexistent: No such file or directory"

if ! is_root; then
    mkdir locked && chmod 555 locked
    "$exe" analyse -q -o locked/x.tsv in.csv 2>/dev/null
    check "an unwritable folder: exit 1" test "$?" = 1
    check "an unwritable folder stays empty" test -z "$(ls -A locked)"
fi

# A signal while the outputs are written: the report is staged in a temporary file and the
# program waits to open a FIFO that no one reads; SIGTERM then leaves the folder as it was.
for signal in TERM INT; do
    mkdir "signal$signal"
    cp in.csv "signal$signal/in.csv"
    mkfifo "signal$signal/pipe"
    before=$(listing "signal$signal")
    (cd "signal$signal" && exec "$exe" analyse -q --report r.html -o pipe in.csv) &
    pid=$!
    for _ in $(seq 100); do
        [[ -n $(find "signal$signal" -name '.mf*') ]] && break
        sleep 0.1
    done
    check "SIG$signal: a temporary file is there while waiting" test -n "$(find "signal$signal" -name '.mf*')"
    kill -s "$signal" "$pid"
    wait "$pid"
    code=$?
    check "SIG$signal: ended by the signal" test "$code" -gt 128
    check "SIG$signal: folder as it was" test "$(listing "signal$signal")" = "$before"
done

# ---- standard output comes last: a target that fails leaves it empty ----------------------------

mkdir last
cp in.csv last/in.csv
# Enough subjects for a report larger than a pipe's buffer, so that a reader that leaves after
# one byte is sure to break the pipe while the report is written.
{
    echo "subject,progenitors,ge,wells,88,94,98"
    for i in $(seq 40); do
        echo "s$i,94/98,0.75,120,3,66,88"
        echo "s$i,94/98,0.75,120,5,60,55"
    done
} >last/many.csv
mkfifo last/fifo
(head -c 1 last/fifo >/dev/null) &
reader_pid=$!
out=$("$exe" analyse -q --replicates 10 --report last/fifo last/many.csv 2>last/err)
code=$?
wait "$reader_pid"
reader_pid=
check "--report to a FIFO whose reader leaves: exit 1" test "$code" = 1
check "--report to a FIFO whose reader leaves: one line" test \
    "$(cat last/err)" = "mutfreq: cannot write last/fifo: Broken pipe"
check "--report to a FIFO whose reader leaves: nothing on standard output" test -z "$out"

if is_root; then
    mknod last/full c 1 7
    out=$("$exe" analyse -q --report last/full last/in.csv 2>last/err)
    code=$?
    check "--report to a full device: exit 1" test "$code" = 1
    check "--report to a full device: one line" test \
        "$(cat last/err)" = "mutfreq: cannot write last/full: No space left on device"
    check "--report to a full device: nothing on standard output" test -z "$out"

    # count: the table on standard output waits for --wells-out, and -o for nothing but itself.
    echo old >last/out.csv
    out=$("$exe" count -q --samples "$examples/peaks_sheet.csv" --marker D5S1 --repeat-unit 4 \
        --wells-out last/full "$examples/peaks_export.txt" 2>"$dir/err")
    code=$?
    check "count --wells-out to a full device: exit 1" test "$code" = 1
    check "count --wells-out to a full device: nothing on standard output" test -z "$out"
    "$exe" count -q --samples "$examples/peaks_sheet.csv" --marker D5S1 --repeat-unit 4 \
        -o last/out.csv --wells-out last/full "$examples/peaks_export.txt" 2>/dev/null
    check "count --wells-out to a full device: -o unchanged" test "$(cat last/out.csv)" = old
fi

# ---- write errors of standard output ------------------------------------------------------------

if is_root; then
    mknod full c 1 7
    record="7 3 3 88 94 98 94 98 0.75 120 3 66 88 0.75 120 5 60 55 0.75 88 3 63 88"
    err=$(printf '%s\n' "$record" | "$exe" 2>&1 >full)
    code=$?
    check "the classic program to a full device: exit 1" test "$code" = 1
    check "the classic program to a full device: one line" test "$err" = \
        "mutfreq: cannot write the output: No space left on device"
    for args in "analyse -q in.csv" "--help" "analyse --help" "compare 0.1 0.01 0.2 0.02" \
        "plan --run 0.5:48 --progenitor-rate 0.6 --fraction 0.01 --simulations 20 -q --likelihood-only"; do
        # shellcheck disable=SC2086
        err=$("$exe" $args 2>&1 >full)
        code=$?
        check "mutfreq $args to a full device: exit 1" test "$code" = 1
        check "mutfreq $args to a full device: one line" test "$(lines "$err")" = 1
    done
fi

# ---- limits: memory, threads -------------------------------------------------------------------

# A sanitizer's runtime reserves terabytes of address space for its shadow memory, so a build under
# AddressSanitizer or ThreadSanitizer cannot start at all under `ulimit -v`: these cases are for the
# plain build, which the default preset tests.
# (The libraries are read whole before matching: `ldd | grep -q` under pipefail fails whenever grep
# stops reading before ldd has written its last line.)
libraries=$(ldd "$exe" 2>/dev/null || true)
if [[ $libraries == *libasan* || $libraries == *libtsan* ]]; then
    echo "ok - # skip the memory and thread limits under a sanitizer"
else
    if is_root; then
        mknod zero c 1 5
        err=$( (ulimit -v 400000 && exec "$exe" analyse -q zero) 2>&1)
        code=$?
        check "an endless input under a memory limit: exit 1" test "$code" = 1
        check "an endless input: one line" test "$err" = \
            "zero: line 1 is longer than 1048576 bytes (1 MiB), the limit of a line"
    fi

    # Threads that cannot start (their stacks do not fit under the limit): an error, not an abort.
    err=$( (ulimit -v 300000 && exec "$exe" plan --run 0.5:48 --progenitor-rate 0.6 \
        --fraction 0.01 --simulations 400 --likelihood-only -q --threads 200) 2>&1)
    code=$?
    check "threads that cannot start: exit 1" test "$code" = 1
    check "threads that cannot start: one line" test "$(lines "$err")" = 1
    case $err in
    mutfreq:*thread*) ok "threads that cannot start: named" ;;
    *) fail "threads that cannot start: named" "$err" ;;
    esac

    # Running out of memory is one line and exit 1, not an abort.
    err=$( (ulimit -v 60000 && exec "$exe" analyse -q --threads 1 in.csv) 2>&1)
    code=$?
    if [[ $code != 0 ]]; then
        check "out of memory: exit 1" test "$code" = 1
        check "out of memory: one line" test "$(lines "$err")" = 1
    fi
fi

echo "$failures failed"
[[ $failures == 0 ]]
