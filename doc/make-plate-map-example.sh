#!/bin/sh
# Makes doc/plate-map-example.png, the screenshot the user guide (doc/guide.md) shows: the top of
# the report of
#   mutfreq analyse --samples examples/peaks_sheet.csv --marker D5S1 --repeat-unit 4 \
#     --report report.html examples/peaks_export.txt
# rendered by headless chromium (the overview, and the section on wells with the checks of both
# subjects and the plate maps of both runs).
#
#   doc/make-plate-map-example.sh [BUILD_DIR]      (default build/default, after building mutfreq)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Run where the paths are those of the command above, so that the report's footer shows them.
mkdir "$work/examples"
cp examples/peaks_sheet.csv examples/peaks_export.txt "$work/examples/"
(cd "$work" && "$build/mutfreq" analyse -q --samples examples/peaks_sheet.csv --marker D5S1 \
  --repeat-unit 4 --report report.html examples/peaks_export.txt >/dev/null)
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
  --host-resolver-rules='MAP * ~NOTFOUND' --user-data-dir="$work/profile" \
  --window-size=860,2330 --screenshot="$work/report.png" "file://$work/report.html" \
  >/dev/null 2>&1
cp "$work/report.png" doc/plate-map-example.png
