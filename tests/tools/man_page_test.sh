#!/usr/bin/env bash
# The manual pages as man shows them: groff renders every doc/mutfreq*.1 without a warning (-ww);
# every subcommand that `mutfreq --help` lists (the command table) has its page
# doc/mutfreq-NAME.1, named in the overview's SYNOPSIS and SEE ALSO; every option that
# `mutfreq NAME --help` shows appears in that page's OPTIONS; every example of a page that reads
# the project's examples/ (or no file at all) runs and ends with status 0; and README.md names
# every command as `mutfreq NAME`.
#     tests/tools/man_page_test.sh path/to/mutfreq doc README.md
set -uo pipefail

exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
doc=$2
readme=$3
examples=$(cd "$(dirname "$readme")" && pwd)/examples
failures=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

if ! command -v groff >/dev/null; then
    echo "groff not found: skipped (tools/setup-debian tests installs it)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi

fail() {
    echo "not ok - $*"
    failures=$((failures + 1))
}

# Every page, at the width of a terminal of 80 columns (man's default) and of 60, where long words
# and tables are likelier to overflow.
for page in "$doc"/mutfreq*.1; do
    name=$(basename "$page")
    clean=yes
    for width in 78n 58n; do
        groff -ww -man -Tutf8 -rLL="$width" "$page" >/dev/null 2>"$dir/warnings"
        if [ -s "$dir/warnings" ]; then
            fail "groff -ww warns on $name at line length $width:"
            cat "$dir/warnings"
            clean=no
        fi
    done
    [ "$clean" = yes ] && echo "ok - groff -ww renders $name without warnings"
done

# A page's text as a reader sees it, with no hyphenation and long lines so that no word is split,
# overstriking removed and minus signs and hyphens as ASCII.
render() {
    groff -man -Tutf8 -rHY=0 -rLL=250n -P-cbou "$1" 2>/dev/null | sed -e 's/\xe2\x88\x92/-/g' -e 's/\xe2\x80\x90/-/g'
}

overview="$doc/mutfreq.1"
render "$overview" >"$dir/overview.txt"
sed -n '/^SYNOPSIS/,/^[A-Z]/p' "$dir/overview.txt" >"$dir/synopsis"
sed -n '/^SEE ALSO/,/^[A-Z]/p' "$dir/overview.txt" >"$dir/see_also"

commands=$("$exe" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z]*\).*/\1/p')
[ -n "$commands" ] || {
    echo "not ok - no subcommands in mutfreq --help"
    exit 1
}
for command in $commands; do
    grep -Eq "^ +mutfreq +$command( |$)" "$dir/synopsis" || fail "the synopsis does not name $command"
    grep -q "mutfreq-$command(1)" "$dir/see_also" || fail "SEE ALSO does not name mutfreq-$command(1)"
    grep -q "mutfreq $command\b" "$readme" || fail "README does not name mutfreq $command"

    page="$doc/mutfreq-$command.1"
    if [ ! -f "$page" ]; then
        fail "$command has no page $page"
        continue
    fi
    render "$page" >"$dir/page.txt"
    sed -n '/^NAME/,/^[A-Z]/p' "$dir/page.txt" | grep -Eq "^ +mutfreq-$command " ||
        fail "the NAME of $page is not mutfreq-$command"

    sed -n '/^OPTIONS/,/^[A-Z]/p' "$dir/page.txt" >"$dir/options_section"

    # The options of --help: each line of the Options block that starts with one, short and long
    # forms apart; --help itself is the overview's.
    "$exe" "$command" --help | sed -n '/^Options:/,/^$/p' |
        sed -n 's/^  \(-[A-Za-z],\)\{0,1\}\(--[a-z0-9-]*\).*/\1\2/p' | tr ',' '\n' |
        grep -v -x -e '-h' -e '--help' >"$dir/options"
    [ -s "$dir/options" ] || fail "no options in mutfreq $command --help"
    missing=0
    while read -r option; do
        if ! grep -Eq -- "(^|[^-a-z0-9])$option([^-a-z0-9]|$)" "$dir/options_section"; then
            fail "the OPTIONS of $command's page do not show $option"
            missing=$((missing + 1))
        fi
    done <"$dir/options"
    [ "$missing" = 0 ] && echo "ok - $command: its page shows all $(wc -l <"$dir/options") options of its --help"

    # The examples: the command lines of EXAMPLES, a line ending in a backslash joined to the
    # next. Those that read files of examples/, or name no file, are run in a folder of their own
    # beside a link to examples/ (so that what they write stays there); the others name the
    # reader's own files.
    sed -n '/^EXAMPLES/,/^[A-Z]/p' "$dir/page.txt" | sed -e 's/^ *//' |
        sed -e ':join' -e '/\\$/{N;s/\\\n */ /;b join' -e '}' | grep '^mutfreq ' >"$dir/examples"
    ran=0
    while read -r example; do
        if ! grep -q 'examples/' <<<"$example" && grep -Eq '[A-Za-z0-9_*]\.[a-z]+( |$)' <<<"$example"; then
            continue
        fi
        rm -rf "$dir/run" && mkdir "$dir/run" && ln -s "$examples" "$dir/run/examples"
        if ! (cd "$dir/run" && bash -c "\"\$0\" ${example#mutfreq }" "$exe" >stdout 2>stderr); then
            fail "the example of $command's page fails: $example"
            cat "$dir/run/stderr"
        fi
        ran=$((ran + 1))
    done <"$dir/examples"
    echo "ok - $command: $ran of its page's $(wc -l <"$dir/examples") examples ran"
done

echo "$failures failed"
test "$failures" = 0
