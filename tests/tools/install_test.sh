#!/usr/bin/env bash
# The install step README gives, `cmake --install BUILD --prefix PREFIX`, into a temporary prefix:
# it installs the program and the manual, and the installed program runs.
#     tests/tools/install_test.sh path/to/cmake path/to/build-folder
set -u
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
if "$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
    echo "ok - cmake --install into a temporary prefix"
else
    echo "not ok - cmake --install failed:"
    cat "$prefix/install.log"
    exit 1
fi
if "$prefix/bin/mutfreq" --version | grep -q '^mutfreq '; then
    echo "ok - the installed mutfreq runs"
else
    echo "not ok - the installed mutfreq does not run"
    failures=$((failures + 1))
fi
# The overview and a page per command, as the command table names them.
for page in mutfreq $("$prefix/bin/mutfreq" --help |
    awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { sub(/,/, "", $1); print "mutfreq-" $1 }'); do
    if [ -f "$prefix/share/man/man1/$page.1" ]; then
        echo "ok - the manual page $page.1 is installed"
    else
        echo "not ok - no share/man/man1/$page.1"
        failures=$((failures + 1))
    fi
done
echo "$failures failed"
[ "$failures" -eq 0 ]
