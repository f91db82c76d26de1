#!/usr/bin/env bash
# Whole-program checks of the limits of the sample sheet and the peak tables (1 MiB a line,
# 256 MiB a file): an endless stream on a FIFO or through a pipe stops at the limit with one line
# on stderr and exit status 1, in bounded memory, and a name too long for a count table's line is
# refused where it is read. Every FIFO is made inside a fresh temporary folder. Each check prints
# "ok - NAME" or "not ok - NAME: why"; the exit code is 1 if any failed.
#
#     tests/tables/input_caps_test.sh path/to/mutfreq
set -uo pipefail

exe=$(realpath "$1")
dir=$(mktemp -d)
writer_pid=
cleanup() {
    [[ -n $writer_pid ]] && kill "$writer_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir" || exit 1

failures=0
# expect NAME CODE STDERR: the last run's exit code and standard error.
expect() {
    local name=$1 code=$2 err=$3
    if [[ $last_code == "$code" && $(cat err) == "$err" ]]; then
        echo "ok - $name"
    else
        echo "not ok - $name: exit $last_code, stderr: $(head -c 300 err)"
        failures=$((failures + 1))
    fi
}
# The most memory a stream at the file limit may cost: the 256 MiB read, and room for the
# program and a sanitizer's shadow of it.
max_kib=$((1024 * 1024))
# run ARGS...: mutfreq with its maximum resident size (KiB) in `rss` where /usr/bin/time has it.
run() {
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -o rss -f %M "$exe" "$@" >out 2>err
        last_code=$?
    else
        "$exe" "$@" >out 2>err
        last_code=$?
        echo 0 >rss
    fi
}
check_memory() {
    local used
    used=$(tail -n 1 rss)
    if [[ $used -le $max_kib ]]; then
        echo "ok - $1 in bounded memory (${used} KiB)"
    else
        echo "not ok - $1: ${used} KiB resident, more than ${max_kib}"
        failures=$((failures + 1))
    fi
}

printf 'sample,subject,run,ge\nw1,S,R1,1\n' >sheet.csv
printf 'sample,size,height\nw1,91,900\n' >peaks.csv
too_large="it is larger than 268435456 bytes (256 MiB), the limit of an input file"

# An endless sample sheet on a FIFO.
mkfifo sheet.fifo
yes 'w1,S,R1,1' >sheet.fifo 2>writer.err &
writer_pid=$!
run count --samples sheet.fifo --repeat-unit 4 peaks.csv
expect "an endless sheet on a FIFO stops at the file limit" 1 "sheet.fifo: $too_large"
check_memory "an endless sheet"
kill "$writer_pid" 2>/dev/null
wait "$writer_pid" 2>writer.err
writer_pid=

# An endless peak table through a pipe, for count and for analyse --samples.
for command in count analyse; do
    yes 'w1,91,900' | run "$command" --samples sheet.csv --repeat-unit 4 -
    expect "$command: an endless peak table through a pipe stops at the file limit" 1 \
        "<stdin>: $too_large"
    check_memory "$command: an endless peak table"
done

# An endless line, and a 2 MiB name, in the sheet.
yes | tr -d '\n' | run count --samples - --repeat-unit 4 peaks.csv
expect "an endless line stops at the line limit" 1 \
    "<stdin>: line 1 is longer than 1048576 bytes (1 MiB), the limit of a line"
{
    printf 'sample,subject,run,ge\nw1,'
    head -c $((2 * 1024 * 1024)) < <(yes S | tr -d '\n')
    printf ',R1,1\n'
} >long_subject.csv
run count --samples long_subject.csv --repeat-unit 4 peaks.csv
expect "a 2 MiB subject name is refused at its line" 1 \
    "long_subject.csv: line 2 is longer than 1048576 bytes (1 MiB), the limit of a line"
{
    printf 'sample,subject,run,ge\nw1,'
    head -c $((512 * 1024)) < <(yes S | tr -d '\n')
    printf ',R1,1\n'
} >long_name.csv
run count --samples long_name.csv --repeat-unit 4 peaks.csv
expect "a 512 KiB subject name is refused where it is read" 1 \
    "long_name.csv:2: column 'subject': the name has 524288 bytes, more than the 4096 a name may have"

exit $((failures > 0))
