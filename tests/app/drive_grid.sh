#!/usr/bin/env bash
# Drives the real program by the mouse on a virtual X display, as a user would, and reads the
# outcome back through saved files and an exported picture:
#   - at start, through the X field and the Y field by mouse, "Ввод": X[1] keeps its value;
#   - point 6 clicked, a 3-point table opened, saved at once: the file has 3 points;
#   - a right click on point 2 selects it for the value typed next; the last point grows the
#     table by two;
#   - F0 added on Y1, F1 added on Y2 and moved to Y1 in its series list: both curves drawn.
# The grid's cells lie at fixed offsets in the window: column 0 is 40 pixels wide, points are
# 64 and series 20 pixels apart; the dialog's controls have fixed places.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_grid.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

# Clicks at x, y of a window (its client area: there is no window manager).
click() {
    local window=$1 x=$2 y=$3 button=${4:-1}
    xdotool mousemove --window "$window" "$x" "$y" click "$button"
    sleep 0.3
}

# The centre of grid cell (point, series) in the main window.
cell() {
    echo $((75 + ($1 - 1) * 64)) $((50 + ($2 - 1) * 20))
}

save_as() {
    keys ctrl+s
    focus "$(wait_window "Сохранить как")"
    xdotool type --delay 20 "$work/$1"
    keys Return
    wait_file "$1.quor"
}

open_file() {
    keys ctrl+o
    focus "$(wait_window "Открыть")"
    xdotool type --delay 20 "$work/$1"
    keys Return
    wait_gone "Открыть"
}

printf 'x,y\n1,10\n2,20\n3,30\n' >three.csv
"$cli" convert three.csv three.quor
# Two series: a scattered parabola and a few other values.
printf 'x,a,b\n-4,8.2,1\n-3,3.4,2\n-2,-0.1,1\n-1,-2.4,2\n0,-4.1,1\n1,-4.4,2\n2,-4.1,1\n3,-2.4,2\n4,0.1,1\n5,3.4,2\n6,8.1,1\n' >two.csv
"$cli" convert two.csv two.quor

start_first_run
focus "$main"

# The entry panel: X field at (500, 52), Y field at (500, 101), "Ввод" at (500, 130).
click "$main" 500 52
click "$main" 500 101
xdotool type --delay 20 5
click "$main" 500 130
save_as start
shown=$("$cli" show start.quor)
grep -q '^x: -11 -10 ' <<<"$shown" || fail "passing through the X field changed X[1]: $shown"
grep -q '^1 1: 5 5$' <<<"$shown" || fail "5 is not at point 1: $shown"

# Point 6, then a shorter table: it stays as the file has it.
read -r x y < <(cell 6 1)
click "$main" "$x" "$y"
open_file three.quor
focus "$main"
keys ctrl+s
sleep 1
shown=$("$cli" show three.quor)
grep -q '^points: 3$' <<<"$shown" || fail "the opened 3-point table was saved with other points: $shown"

# A right click selects point 2 (its menu goes with Escape); 7 lands there and the entry moves
# on to the last point, which grows the table by two.
read -r x y < <(cell 2 1)
click "$main" "$x" "$y" 3
keys Escape
keys 7 Return
keys ctrl+s
sleep 1
shown=$("$cli" show three.quor)
grep -q '^points: 5$' <<<"$shown" || fail "the last point did not grow the table: $shown"
grep -q '^2 1: 7 7$' <<<"$shown" || fail "7 is not at point 2: $shown"

# Two approximations on Y1: a line added there, a parabola added on Y2 and moved to Y1.
open_file two.quor
focus "$main"
fit_in_dialog() {
    local dialog
    dialog=$(wait_window "Функции аппроксимаций")
    focus "$dialog"
    if [ "$2" = move ]; then
        # "&Ряд аппроксимации" opens with its current item, Y2, over the box: Y1 is above it.
        click "$dialog" 173 64
        click "$dialog" 173 44
    fi
    click "$dialog" 62 488              # "&Многочлен"
    click "$dialog" 129 456             # the count
    keys ctrl+a "$1" Tab
    click "$dialog" 259 488             # "Пос&читать"
    click "$dialog" 218 522             # "&ОК"
    wait_gone "Функции аппроксимаций"
    focus "$main"
}
read -r x y < <(cell 1 1)
click "$main" "$x" "$y"
keys ctrl+a
fit_in_dialog 2 stay
read -r x y < <(cell 1 2)
click "$main" "$x" "$y"
keys ctrl+a
fit_in_dialog 3 move

export_picture plot plot.bmp

# The same plot drawn by ornel-cli with both fits on Y1, and with the parabola alone.
size=$(od -An -tu4 -j18 -N8 plot.bmp | awk '{print $1 "x" $2}')
"$cli" render two.quor --presets Presets.pr --size "$size" --fit 1 1 x --fit 1 1 x "x pwr 2" \
    --out both.bmp
"$cli" render two.quor --presets Presets.pr --size "$size" --fit 1 1 x "x pwr 2" --out one.bmp
python3 - plot.bmp both.bmp one.bmp <<'PY' || fail "the exported picture does not show both curves ($size)"
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, bits
    stride = (width * 3 + 3) & ~3
    return width, height, [data[offset + y * stride: offset + y * stride + width * 3]
                           for y in range(height)]
def differing(a, b):
    w, h, p = a
    return sum(1 for y in range(h) for x in range(w * 3) if abs(p[y][x] - b[2][y][x]) > 4)
shown, both, one = (pixels(p) for p in sys.argv[1:4])
assert shown[:2] == both[:2] == one[:2]
to_both, to_one = differing(shown, both), differing(shown, one)
print(f"{to_both} channels differ from both curves, {to_one} from the parabola alone")
sys.exit(0 if to_both == 0 and to_one > 100 else 1)
PY

kill -0 "$pid" || fail "the program ended on its own"
echo "the grid and the approximations behaved as a user expects"
