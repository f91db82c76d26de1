#!/bin/sh
# Makes doc/report-example.png, the screenshot the user guide (doc/guide.md) shows: the report of
#   mutfreq analyse --report report.html examples/subjects.csv
# rendered by headless chromium (the top of the page: the overview with the forest plot of the five
# subjects and the table of their expansion and contraction fractions, and the first subject's
# tables and plots).
#
#   doc/make-report-example.sh [BUILD_DIR]      (default build/default, after building mutfreq)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Run where the paths are those of the command above, so that the report's footer shows them.
mkdir "$work/examples"
cp examples/subjects.csv "$work/examples/"
(cd "$work" && "$build/mutfreq" analyse --report report.html examples/subjects.csv >/dev/null)
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
  --host-resolver-rules='MAP * ~NOTFOUND' --user-data-dir="$work/profile" \
  --window-size=860,2470 --screenshot="$work/report.png" "file://$work/report.html" \
  >/dev/null 2>&1
cp "$work/report.png" doc/report-example.png
