#!/usr/bin/env bash
# Drives the real program by keys alone on a virtual X display, as a user would:
#   - with no Presets.pr the scales dialog comes first; Enter closes it and writes the file;
#   - digits typed into the grid land in the Y field, Enter stores them and moves on;
#   - Ctrl+Alt+S adds a series; Ctrl+S asks for a name and writes a table file;
#   - Ctrl+O opens a table file typed as a path; Shift+Del clears the current point;
#     Ctrl+S then overwrites the opened file without asking.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_window.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

"$ornel" &
pid=$!

scales=$(wait_window "Шкалы и свойства")
focus "$scales"
keys Return
wait_gone "Шкалы и свойства"
wait_file Presets.pr
[ "$(stat -c %s Presets.pr)" = 176 ] || fail "Presets.pr is not 176 bytes"

main=$(wait_window "ORNEL +")
focus "$main"
keys 5 Return 7 Return
keys ctrl+alt+s
keys ctrl+s
save=$(wait_window "Сохранить как")
focus "$save"
xdotool type --delay 20 "$work/typed"
keys Return
wait_file typed.quor
shown=$("$cli" show typed.quor)
grep -q '^series: 2$' <<<"$shown" || fail "the saved table has not 2 series: $shown"
grep -q '^1 1: 5 5$' <<<"$shown" || fail "5 is not at point 1: $shown"
grep -q '^2 1: 7 7$' <<<"$shown" || fail "7 is not at point 2: $shown"
grep -q '^x: -11 -10 ' <<<"$shown" || fail "X does not start at -11: $shown"

printf 'x,a,b\n1,10,20\n2,11,21\n3,12,22\n' >data.csv
"$cli" convert data.csv other.quor
focus "$main"
keys ctrl+o
open=$(wait_window "Открыть")
focus "$open"
xdotool type --delay 20 "$work/other.quor"
keys Return
wait_gone "Открыть"
focus "$main"
keys shift+Delete
keys ctrl+s
sleep 1
if xdotool search --onlyvisible --name "Сохранить как" >/dev/null 2>&1; then
    fail "Ctrl+S asked for a name for an opened file"
fi
shown=$("$cli" show other.quor)
grep -q '^1 1: undefined$' <<<"$shown" || fail "point 1 was not cleared: $shown"
grep -q '^1 2: undefined$' <<<"$shown" || fail "point 1 of series 2 was not cleared: $shown"
grep -q '^2 1: 11 11$' <<<"$shown" || fail "point 2 was touched: $shown"
grep -q '^3 2: 22 22$' <<<"$shown" || fail "point 3 was touched: $shown"

kill -0 "$pid" || fail "the program ended on its own"
echo "the program behaved as a user expects"
