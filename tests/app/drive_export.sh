#!/usr/bin/env bash
# Drives the image export of the real program by keys on a virtual X display: Ctrl+I, a name
# typed, Enter, Enter again on the size form. A name ending in ".svg", ".pdf" or ".png"
# gets that format; ".gif" with the BMP type left chosen gets GIF.
# Usage (inside xvfb-run): drive_export.sh PATH/TO/ornel PATH/TO/ornel-cli [FOLDER TO KEEP FILES]
set -euo pipefail
ornel=$1
keep=${3:-}
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"
# The user's settings of this run stay in the scratch folder.
export XDG_CONFIG_HOME="$work/config"

start_first_run
focus "$main"
keys 5 Return 7 Return 2 Return

magic() {
    head -c "$2" "$1"
}

export_picture plot.svg
[ "$(magic plot.svg 5)" = "<?xml" ] || fail "plot.svg is not SVG"
grep -q '<use xlink:href="#m0"' plot.svg || fail "plot.svg has no marker"
export_picture plot.pdf
[ "$(magic plot.pdf 4)" = "%PDF" ] || fail "plot.pdf is not PDF"
if command -v pdfinfo >/dev/null; then
    pdfinfo plot.pdf >/dev/null || fail "pdfinfo cannot read plot.pdf"
fi
export_picture plot.png
[ "$(magic plot.png 4 | tail -c 3)" = "PNG" ] || fail "plot.png is not PNG"
export_picture named.gif
[ "$(magic named.gif 3)" = "GIF" ] || fail "named.gif is not GIF"

if [ -n "$keep" ]; then
    cp plot.svg plot.pdf plot.png named.gif "$keep"/
fi
echo "exports: ok"
