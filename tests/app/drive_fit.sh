#!/usr/bin/env bash
# Drives the real program by keys alone on a virtual X display through a fit and an export:
# open a table file (Ctrl+O), add an approximation (Ctrl+A), "&Многочлен" (Alt+М), count 3
# (Alt+И), "Пос&читать" (Alt+Ч), "&ОК" (Enter), then Ctrl+I and a file name. The exported
# picture must be the plot that ornel-cli draws for the same table, settings and fit.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_fit.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

# Points on y = 0,5x^2 - x - 4 with a little scatter.
printf 'x,y\n-4,8.2\n-3,3.4\n-2,-0.1\n-1,-2.4\n0,-4.1\n1,-4.4\n2,-4.1\n3,-2.4\n4,0.1\n5,3.4\n6,8.1\n' >points.csv
"$cli" convert points.csv points.quor

start_first_run
focus "$main"

keys ctrl+o
focus "$(wait_window "Открыть")"
xdotool type --delay 20 "$work/points.quor"
keys Return
wait_gone "Открыть"

focus "$main"
keys ctrl+a
dialog=$(wait_window "Функции аппроксимаций")
focus "$dialog"
keys alt+Cyrillic_em      # &Многочлен
keys alt+Cyrillic_i 3     # &Использовать 3 функций
keys alt+Cyrillic_che     # Пос&читать
keys Return               # &ОК
wait_gone "Функции аппроксимаций"

focus "$main"
export_picture plot plot.bmp

# The same plot drawn by ornel-cli at the exported size.
size=$(od -An -tu4 -j18 -N8 plot.bmp | awk '{print $1 "x" $2}')
"$cli" render points.quor --presets Presets.pr --size "$size" --fit 1 1 x "x pwr 2" --out ref.bmp
# Both resolve the system colours (the button-face background) through the same table: every
# pixel must be the same.
python3 - plot.bmp ref.bmp <<'PY' || fail "the exported picture is not the plot of the fitted parabola ($size)"
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, bits
    stride = (width * 3 + 3) & ~3
    return width, height, [data[offset + y * stride: offset + y * stride + width * 3]
                           for y in range(height)]
w1, h1, a = pixels(sys.argv[1])
w2, h2, b = pixels(sys.argv[2])
assert (w1, h1) == (w2, h2)
bad = sum(1 for y in range(h1) for x in range(w1 * 3) if a[y][x] != b[y][x])
red = sum(1 for y in range(h1) for x in range(0, w1 * 3, 3) if a[y][x:x + 3] == b"\x00\x00\xff")
print(f"{bad} differing channels, {red} red marker pixels")
sys.exit(0 if bad == 0 and red > 11 * 20 else 1)
PY

kill -0 "$pid" || fail "the program ended on its own"
echo "the fit and the export behaved as a user expects"
