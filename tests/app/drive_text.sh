#!/usr/bin/env bash
# Drives the real program by keys alone on a virtual X display with text data:
#   - "ornel d.csv" opens a semicolon file with decimal commas; Ctrl+S asks for a name;
#   - after an entry, a column of numbers on the clipboard is pasted with Ctrl+V into the grid
#     and runs along the current series; Ctrl+S saves again without asking.
# The saved files are read back by ornel-cli.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_text.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

printf 'время;ток\n0;1,5\n0,5;2,25\n1;3\n' >d.csv

start_first_run d.csv
focus "$main"

# The imported table has no file name yet: Ctrl+S asks for one.
sleep 0.5
keys ctrl+s
focus "$(wait_window "Сохранить как")"
xdotool type --delay 20 "$work/imported"
keys Return
wait_file imported.quor
shown=$("$cli" show imported.quor)
grep -q '^x: 0 0.5 1$' <<<"$shown" || fail "the X values were not read: $shown"
grep -q '^2 1: 2.25 2.25$' <<<"$shown" || fail "2,25 was not read as two and a quarter: $shown"

# An entry at the first cell, then a column from the clipboard pasted from the next cell on.
focus "$main"
keys 7 Return
printf '10\n20\n30\n40\n' | xclip -selection clipboard
keys ctrl+v
keys ctrl+s
sleep 1
if xdotool search --onlyvisible --name "Сохранить как" >/dev/null 2>&1; then
    fail "Ctrl+S asked for a name again"
fi
shown=$("$cli" show imported.quor)
grep -q '^points: 5$' <<<"$shown" || fail "the table did not grow to 5 points: $shown"
grep -q '^1 1: 7 7$' <<<"$shown" || fail "the entry did not land: $shown"
grep -q '^2 1: 10 10$' <<<"$shown" || fail "the paste did not start at the next point: $shown"
grep -q '^5 1: 40 40$' <<<"$shown" || fail "the paste did not run along the series: $shown"

kill -0 "$pid" || fail "the program ended on its own"
echo "text data and the clipboard behaved as a user expects"
