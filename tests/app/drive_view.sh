#!/usr/bin/env bash
# Drives the real program by keys and the mouse on a virtual X display through the plot's
# view commands: a CSV whose data lie far outside the default window opens with the program;
# the exported picture has no marker in it; after Ctrl+0 it has every point, and it is the
# picture ornel-cli draws with --fit-view; a wheel notch and a left drag change the window
# that the scales dialog's OK writes to Presets.pr.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_view.sh PATH/TO/ornel PATH/TO/ornel-cli
# ORNEL_SCREENSHOT=DIR keeps screenshots of the steps there.
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

python3 - <<'PY'
with open("data.csv", "w") as f:
    f.write("x,y\n")
    for j in range(40):
        f.write(f"{1.5e5 + (3e6 - 1.5e5) * j / 39!r},{0.1 + 2.9 * j / 39!r}\n")
PY

shot() {
    if [ -n "${ORNEL_SCREENSHOT:-}" ] && command -v import >/dev/null; then
        mkdir -p "$ORNEL_SCREENSHOT"
        import -window root "$ORNEL_SCREENSHOT/$1.png"
    fi
}

# The window of Presets.pr as "X1 X2 Y1 Y2 StepX2".
window() {
    python3 -c 'import struct,sys; v=struct.unpack_from("<8d", open(sys.argv[1],"rb").read()); print(*v[:4], v[5])' Presets.pr
}

# Red marker blobs in a BMP, each a set of 4-connected pure red pixels.
markers() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
w, h, _, bits = struct.unpack_from("<iiHH", data, 18)
stride = (w * 3 + 3) & ~3
red = set()
for y in range(h):
    row = offset + (h - 1 - y) * stride
    for x in range(w):
        b, g, r = data[row + 3 * x: row + 3 * x + 3]
        if (r, g, b) == (255, 0, 0):
            red.add((x, y))
blobs = 0
while red:
    blobs += 1
    stack = [red.pop()]
    while stack:
        x, y = stack.pop()
        for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if n in red:
                red.remove(n)
                stack.append(n)
print(blobs)
PY
}

start_first_run data.csv
# A larger window, so that the points are well apart.
xdotool windowsize --sync "$main" 1000 760
sleep 1
shot 1-opened

export_picture before before.bmp
[ "$(markers before.bmp)" = 0 ] || fail "a marker is inside the picture before Ctrl+0"

focus "$main"
keys ctrl+0
shot 2-fitted
export_picture fitted fitted.bmp
count=$(markers fitted.bmp)
[ "$count" = 40 ] || fail "after Ctrl+0 the picture has $count markers, not 40"
size=$(od -An -tu4 -j18 -N8 fitted.bmp | awk '{print $1 "x" $2}')
"$cli" render data.csv --presets Presets.pr --size "$size" --fit-view --out ref.bmp
[ "$(markers ref.bmp)" = 40 ] || fail "ornel-cli --fit-view does not show the 40 points"
# The same picture, the button-face background included: both resolve system colours through
# the same table.
python3 - fitted.bmp ref.bmp <<'PY' || fail "Ctrl+0 does not show what ornel-cli --fit-view draws ($size)"
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
assert len(a) == len(b)
differing = sum(1 for i in range(54, len(a)) if a[i] != b[i])
assert differing == 0, differing
PY

# The scales dialog's OK writes the fitted window; a wheel notch in the middle of the plot
# zooms by 1.25, and the next OK writes that.
open_scales_ok() {
    focus "$main"
    keys ctrl+d
    focus "$(wait_window "Шкалы и свойства")"
    keys Return
    wait_gone "Шкалы и свойства"
}
open_scales_ok
read -r fx1 fx2 fy1 fy2 fstep <<<"$(window)"
eval "$(xdotool getwindowgeometry --shell "$main")"
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT - 160))
xdotool mousemove --sync "$cx" "$cy"
sleep 0.3
xdotool click 4
sleep 0.5
shot 3-wheel
open_scales_ok
read -r wx1 wx2 wy1 wy2 wstep <<<"$(window)"
python3 -c "import sys; f=($fx2-$fx1)/($wx2-$wx1); sys.exit(0 if abs(f-1.25)<1e-6 else 1)" ||
    fail "a wheel notch did not zoom the written window by 1.25: $fx1..$fx2 -> $wx1..$wx2"

# A left drag 100 pixels to the right moves the window left by 100 pixels' worth.
xdotool mousemove --sync "$cx" "$cy" mousedown 1
for step in 10 20 30 40 50 60 70 80 90 100; do
    xdotool mousemove --sync $((cx + step)) "$cy"
done
xdotool mouseup 1
sleep 0.5
shot 4-dragged
open_scales_ok
read -r dx1 dx2 _ <<<"$(window)"
python3 -c "import sys; sys.exit(0 if $dx1 < $wx1 and abs(($dx2-$dx1)-($wx2-$wx1)) < 1e-6*abs($wx2-$wx1) else 1)" ||
    fail "the drag did not pan the window: $wx1..$wx2 -> $dx1..$dx2"

# A right drag draws a rectangle to zoom into.
xdotool mousemove --sync $((cx - 100)) $((cy - 60)) mousedown 3
xdotool mousemove --sync $((cx - 50)) $((cy - 30))
xdotool mousemove --sync "$cx" "$cy"
xdotool mouseup 3
sleep 0.5
shot 5-rectangle
open_scales_ok
read -r rx1 rx2 _ <<<"$(window)"
python3 -c "import sys; sys.exit(0 if ($rx2-$rx1) < ($dx2-$dx1)/4 else 1)" ||
    fail "the rectangle did not zoom in: $dx1..$dx2 -> $rx1..$rx2"

kill -0 "$pid" || fail "the program ended on its own"
echo "the plot fits, zooms and pans as a user expects"
