#!/usr/bin/env bash
# Drives the real program on a virtual X display: one document across two runs.
#   - "ornel cooling.csv" opens a semicolon file whose header names its columns; with the
#     legend on, the plot is the one ornel-cli draws of the same file: the header's names in
#     the legend (and not the plot of the same numbers without a header);
#   - two models are fitted (a line, and a parabola by "&Многочлен"), Ctrl+S saves the table
#     and its .fit, and the program quits;
#   - the second run opens the file from "Последние &файлы": both curves are back (the plot
#     is ornel-cli's drawing of the table with its .fit, not of the table alone);
#   - Up from the first series chooses the X row, and two columns from the clipboard pasted
#     there give the X values and the series.
# ORNEL_SCREENSHOT=FOLDER keeps the pictures (reopened.png, legend.png) to look at.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_document.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

wait_shown() {
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --classname ornel 2>/dev/null | wc -l)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "the program does not show $1 windows"
}

# Whether two 24-bit BMP files hold the same pixels.
same_pixels() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    return width, height, [data[offset + y * stride: offset + y * stride + width * 3]
                           for y in range(height)]
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
sys.exit(0 if a == b else 1)
PY
}

keep() {
    [ -n "${ORNEL_SCREENSHOT:-}" ] || return 0
    mkdir -p "$ORNEL_SCREENSHOT"
    python3 - "$1" "$ORNEL_SCREENSHOT/$2" <<'PY' 2>/dev/null || cp "$1" "$ORNEL_SCREENSHOT/${2%.png}.bmp"
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2])
PY
}

printf 't, мин;T, °C\n0;80\n1;71\n2;63,5\n3;57\n4;52\n5;48\n6;45\n' >cooling.csv
tail -n +2 cooling.csv >bare.csv

start_first_run cooling.csv
focus "$main"
keys alt+Cyrillic_ghe # "&График"
wait_shown 2
keys Cyrillic_el # "&Легенда"
wait_shown 1
focus "$main"
export_picture legend legend.bmp
keep legend.bmp legend.png
size=$(od -An -tu4 -j18 -N8 legend.bmp | awk '{print $1 "x" $2}')
"$cli" render cooling.csv --presets Presets.pr --size "$size" --legend --out named.bmp
"$cli" render bare.csv --presets Presets.pr --size "$size" --legend --out bare.bmp
same_pixels legend.bmp named.bmp || fail "the legend is not the one with the header's names ($size)"
same_pixels legend.bmp bare.bmp && fail "the legend does not show the header's names"

# A line, then a parabola.
focus "$main"
keys ctrl+a
focus "$(wait_window "Функции аппроксимаций")"
keys alt+0
xdotool type --delay 20 "1"
keys alt+1
xdotool type --delay 20 "x"
keys alt+Cyrillic_i 2 # "&Использовать" 2 functions
keys alt+Cyrillic_che # "Пос&читать"
keys Return           # "&ОК"
wait_gone "Функции аппроксимаций"
focus "$main"
keys ctrl+a
focus "$(wait_window "Функции аппроксимаций")"
keys alt+Cyrillic_em  # "&Многочлен"
keys alt+Cyrillic_i 3
keys alt+Cyrillic_che
keys Return
wait_gone "Функции аппроксимаций"

focus "$main"
keys ctrl+s
focus "$(wait_window "Сохранить как")"
xdotool type --delay 20 "$work/cooling"
keys Return
wait_file cooling.quor.fit
shown=$("$cli" show cooling.quor)
grep -q '^approximations: 2$' <<<"$shown" || fail "the .fit does not hold two approximations: $shown"
grep -q '^names: x "t, мин" 1 "T, °C"$' <<<"$shown" || fail "the names were not saved: $shown"
grep -q '^legend: on$' <<<"$shown" || fail "the legend was not saved: $shown"
"$cli" fit cooling.quor >fits.txt || fail "the saved approximations do not fit: $(cat fits.txt)"
[ "$(grep -c '^c0 = ' fits.txt)" = 2 ] || fail "not two fits: $(cat fits.txt)"

focus "$main"
keys alt+Cyrillic_ef # "&Файл"
wait_shown 2
keys Cyrillic_yeru # "В&ыход"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the saved document still asked to be saved"
wait "$pid" || true
pid=

"$ornel" &
pid=$!
main=$(wait_window "ORNEL +")
focus "$main"
keys alt+Cyrillic_ef # "&Файл"
wait_shown 2
keys Cyrillic_ef # "Последние &файлы"
wait_shown 3
keys 1 # the newest: the table just saved
wait_shown 1
focus "$main"
keys ctrl+0 # "&Вписать данные": the points and both curves in view
export_picture reopened reopened.bmp
keep reopened.bmp reopened.png
size=$(od -An -tu4 -j18 -N8 reopened.bmp | awk '{print $1 "x" $2}')
cp cooling.quor alone.quor
"$cli" render cooling.quor --presets Presets.pr --size "$size" --fit-view --out fitted.bmp
"$cli" render alone.quor --presets Presets.pr --size "$size" --fit-view --out alone.bmp
same_pixels reopened.bmp fitted.bmp || fail "the reopened plot is not the table with both curves"
same_pixels reopened.bmp alone.bmp && fail "the curves did not come back"

# Up from Y1 chooses the X row; x and y columns from the clipboard go to X and Y1.
focus "$main"
keys Up
printf '10\t1.5\n20\t2.5\n30\t3.5\n' | xclip -selection clipboard
keys ctrl+v
keys ctrl+s
for _ in $(seq 50); do
    shown=$("$cli" show cooling.quor)
    grep -q '^x: 10 20 30 ' <<<"$shown" && break
    sleep 0.2
done
grep -q '^x: 10 20 30 3 ' <<<"$shown" || fail "the first column did not go to X: $shown"
grep -q '^2 1: 2.5 2.5$' <<<"$shown" || fail "the second column did not go to Y1: $shown"

kill -0 "$pid" || fail "the program ended on its own"
echo "the document came back whole, with its names, and the columns pasted as they were"
