#!/usr/bin/env bash
# The manual page as man shows it: groff renders it without a warning (-ww), and its SYNOPSIS has a
# line for every subcommand that `mutfreq --help` lists (the command table), and README.md names
# every one of them as `mutfreq NAME`.
#     tests/tools/man_page_test.sh path/to/mutfreq doc/mutfreq.1 README.md
set -uo pipefail

exe=$1
page=$2
readme=$3
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

if ! command -v groff >/dev/null; then
    echo "groff not found: skipped"
    exit 77
fi
groff -ww -man -Tutf8 "$page" >"$dir/page.txt" 2>"$dir/warnings"
if [ -s "$dir/warnings" ]; then
    echo "not ok - groff -ww warns:"
    cat "$dir/warnings"
    failures=$((failures + 1))
else
    echo "ok - groff -ww renders without warnings"
fi

# The synopsis: the rendered lines between SYNOPSIS and the next section, formatting removed.
sed -e 's/.\x08//g' "$dir/page.txt" | sed -n '/^SYNOPSIS/,/^[A-Z]/p' >"$dir/synopsis"
commands=$("$exe" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z]*\).*/\1/p')
[ -n "$commands" ] || {
    echo "not ok - no subcommands in mutfreq --help"
    exit 1
}
for command in $commands; do
    if grep -Eq "^ +mutfreq +$command( |$)" "$dir/synopsis"; then
        echo "ok - the synopsis names $command"
    else
        echo "not ok - the synopsis does not name $command"
        failures=$((failures + 1))
    fi
    if grep -q "mutfreq $command\b" "$readme"; then
        echo "ok - README names mutfreq $command"
    else
        echo "not ok - README does not name mutfreq $command"
        failures=$((failures + 1))
    fi
done

echo "$failures failed"
test "$failures" = 0
