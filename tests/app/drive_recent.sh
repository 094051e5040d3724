#!/usr/bin/env bash
# Drives the real program by keys alone on a virtual X display across two runs:
#   - the first run saves one table (Ctrl+S), opens another (Ctrl+O), is resized and quits
#     through "В&ыход";
#   - the second run comes back at the size it was left with, and "Последние &файлы" (Alt+Ф,
#     Ф) opens the file saved first by its mnemonic 2; a value typed there and Ctrl+S go into
#     that file without a name being asked.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_recent.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

# Waits until the program shows n windows: the main window and the menus open over it.
wait_shown() {
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --classname ornel 2>/dev/null | wc -l)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "the program does not show $1 windows"
}

printf 'x,y\n1,10\n2,20\n' >data.csv
"$cli" convert data.csv second.quor

start_first_run
focus "$main"
keys 5 Return
keys ctrl+s
focus "$(wait_window "Сохранить как")"
xdotool type --delay 20 "$work/first"
keys Return
wait_file first.quor
focus "$main"
keys ctrl+o
focus "$(wait_window "Открыть")"
xdotool type --delay 20 "$work/second.quor"
keys Return
wait_gone "Открыть"

xdotool windowsize --sync "$main" 700 520
sleep 0.5
focus "$main"
keys alt+Cyrillic_ef # "&Файл"
wait_shown 2
keys Cyrillic_yeru # "В&ыход"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the program did not quit through its menu"
wait "$pid" || true
pid=
[ -s config/ornel/ornel.ini ] || fail "no settings were written"

"$ornel" &
pid=$!
main=$(wait_window "ORNEL +")
size=$(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: //p')
[ "$size" = 700x520 ] || fail "the window came back at $size, not 700x520"
focus "$main"
keys alt+Cyrillic_ef # "&Файл"
wait_shown 2
keys Cyrillic_ef # "Последние &файлы"
wait_shown 3
keys 2 # the second: the file saved first
wait_shown 1
focus "$main"
keys 7 Return
keys ctrl+s
for _ in $(seq 50); do
    shown=$("$cli" show first.quor)
    grep -q '^1 1: 7 7$' <<<"$shown" && break
    sleep 0.2
done
if xdotool search --onlyvisible --name "Сохранить как" >/dev/null 2>&1; then
    fail "Ctrl+S asked for a name for the file opened from the list"
fi
grep -q '^1 1: 7 7$' <<<"$shown" || fail "the value did not go into the file saved first: $shown"
shown=$("$cli" show second.quor)
grep -q '^1 1: 10 10$' <<<"$shown" || fail "the other file was touched: $shown"

kill -0 "$pid" || fail "the program ended on its own"
echo "the recent files and the window's size behaved as a user expects"
