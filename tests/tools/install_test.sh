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
if [ -f "$prefix/share/man/man1/mutfreq.1" ]; then
    echo "ok - the manual page is installed"
else
    echo "not ok - no share/man/man1/mutfreq.1"
    failures=$((failures + 1))
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
