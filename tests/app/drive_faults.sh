#!/usr/bin/env bash
# Drives the real program by keys on a virtual X display through what once went wrong:
#   - 40 pasted rows that grow the table, undone: the grid is the table again, and a value
#     typed at the grid's last point lands at the table's last point;
#   - a table file given at start shows Y1 and saves its parameters as the file had them;
#   - a fit after "Exp(-x)" typed as f1, undone: the old formula and fit come back; opening
#     the dialog to look leaves the redo in place.
# ORNEL_SCREENSHOT_DIR, when set, receives a picture of the screen after each part.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_faults.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"
export XDG_STATE_HOME=$work/state

shot() {
    if [ -n "${ORNEL_SCREENSHOT_DIR:-}" ]; then
        sleep 0.5
        import -window root "$ORNEL_SCREENSHOT_DIR/faults-$1.png"
    fi
}

# Undo of a paste that added points and a series.
start_first_run
focus "$main"
keys ctrl+alt+c
seq 1 40 | awk '{print $1 "\t" $1 * 2}' | xclip -selection clipboard
keys ctrl+shift+v
keys ctrl+z
shot paste-undone
# End goes to the last point the grid shows; selecting it adds two points to the table.
keys End 7 Return
keys ctrl+s
focus "$(wait_window "Сохранить как")"
xdotool type --delay 20 "$work/pasted"
keys Return
wait_file pasted.quor
shown=$("$cli" show pasted.quor)
grep -q '^series: 1$' <<<"$shown" || fail "the undone paste left a series: $shown"
grep -q '^points: 12$' <<<"$shown" || fail "the undone paste left points: $shown"
grep -q '^10 1: 7 7$' <<<"$shown" || fail "the value typed at the last point is elsewhere: $shown"
kill "$pid"
wait "$pid" 2>/dev/null || true

# A table file given at start.
printf 'x,y1,y2\n1,2,3\n2,4,5\n3,6,7\n' >cols.csv
"$cli" convert cols.csv cols.quor
"$ornel" "$work/cols.quor" &
pid=$!
main=$(wait_window "ORNEL +")
focus "$main"
shot opened-at-start
keys 8 Return
keys ctrl+s
sleep 1
shown=$("$cli" show cols.quor)
grep -q '^parameters: 1 2$' <<<"$shown" || fail "the saved parameters are not the file's: $shown"
grep -q '^1 1: 8 8$' <<<"$shown" || fail "the entry did not reach Y1: $shown"

# A failed fit undone.
keys ctrl+a
dialog=$(wait_window "Функции аппроксимаций")
focus "$dialog"
keys alt+Cyrillic_em  # &Многочлен
keys alt+Cyrillic_i 2 # &Использовать 2 функций
keys alt+Cyrillic_che # Пос&читать: 1, x
keys alt+1 ctrl+a     # f&1=
xdotool type --delay 20 'Exp(-x)'
keys alt+Cyrillic_che # fails, and says why
focus "$(wait_window "ORNEL\\+ 1\\.3")"
keys Return
focus "$dialog"
shot fit-failed
keys Return # &ОК
wait_gone "Функции аппроксимаций"
focus "$main"
keys ctrl+z
keys ctrl+p
dialog=$(wait_window "Функции аппроксимаций")
shot fit-undone
focus "$dialog"
keys Return
wait_gone "Функции аппроксимаций"
focus "$main"
keys ctrl+s
sleep 1
grep -q 'Exp' cols.quor.fit && fail "the undone fit kept its formula: $(cat cols.quor.fit)"
grep -q '^f1 = x$' cols.quor.fit || fail "the old formula did not come back: $(cat cols.quor.fit)"
# Looking recorded nothing: the fit can be made again.
keys ctrl+y
keys ctrl+s
sleep 1
grep -q 'Exp' cols.quor.fit || fail "redo after looking did not bring the fit back: $(cat cols.quor.fit)"
kill -0 "$pid" || fail "the program ended on its own"
echo "the faults stay mended"
