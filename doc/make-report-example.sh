#!/bin/sh
# Makes doc/report-example.png, the screenshot README shows: the example report written by the
# report_demo program of the test build, rendered by headless chromium.
#
#   doc/make-report-example.sh [BUILD_DIR]      (default build/default, after building report_demo)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/report_demo" "$work/report.html"
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
  --host-resolver-rules='MAP * ~NOTFOUND' --user-data-dir="$work/profile" \
  --window-size=860,2195 --screenshot="$work/report.png" "file://$work/report.html" \
  >/dev/null 2>&1
cp "$work/report.png" doc/report-example.png
