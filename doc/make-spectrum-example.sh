#!/bin/sh
# Makes doc/spectrum-example.png, the screenshot of the mutation spectrum the user guide
# (doc/guide.md) shows: from the report of
#   mutfreq analyse --repeat-unit 2 --stutter-window -1:-1 --report report.html examples/subjects.csv
# the spectrum sections (table and plot) of S04 (a one-repeat contraction in the stutter window) and
# of "Smith, J." (two lineages, an equidistant size, an expansion), cut out of the page with the
# report's own style and rendered by headless chromium.
#
#   doc/make-spectrum-example.sh [BUILD_DIR]      (default build/default, after building mutfreq)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp examples/subjects.csv "$work/examples/"
(cd "$work" && "$build/mutfreq" analyse -q --repeat-unit 2 --stutter-window -1:-1 \
  --report report.html examples/subjects.csv >/dev/null)
python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
page = open(work + "/report.html", encoding="utf-8").read()
style = re.search(r"<style>.*?</style>", page, re.S).group(0)
parts = []
for subject in ("subject-4", "subject-5"):
    svg = page.index('aria-labelledby="%s-spectrum-title' % subject)
    start = page.rindex('<div class="spectrum-section"', 0, svg)
    end = page.index("</ul></div>", svg) + len("</ul></div>")
    parts.append(page[start:end])
open(work + "/spectrum.html", "w", encoding="utf-8").write(
    '<!DOCTYPE html><html><head><meta charset="utf-8">' + style + "</head><body>"
    + "".join(parts) + "</body></html>")
PY
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
  --host-resolver-rules='MAP * ~NOTFOUND' --user-data-dir="$work/profile" \
  --window-size=860,2100 --screenshot="$work/spectrum.png" "file://$work/spectrum.html" \
  >/dev/null 2>&1
cp "$work/spectrum.png" doc/spectrum-example.png
