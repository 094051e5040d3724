#!/usr/bin/env bash
# Drives the real program by keys on a virtual X display: undo and redo of entries, and the
# recovery copy after the program is killed.
#   - three values typed, Ctrl+Z twice, Ctrl+S: the file holds the first value alone;
#   - Ctrl+Y brings the second back;
#   - a value typed, the program killed once its copy is written; started again it asks
#     to restore, Enter answers Yes, Ctrl+S saves the restored table under its own name.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_undo.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

export XDG_STATE_HOME=$work/state
export ORNEL_RECOVERY_SECONDS=1
copies=$XDG_STATE_HOME/ornel

start_first_run
focus "$main"
keys 1 Return 2 Return 3 Return
keys ctrl+z ctrl+z
keys ctrl+s
save=$(wait_window "Сохранить как")
focus "$save"
xdotool type --delay 20 "$work/typed"
keys Return
wait_file typed.quor
shown=$("$cli" show typed.quor)
grep -q '^1 1: 1 1$' <<<"$shown" || fail "1 is not at point 1: $shown"
grep -q '^2 1: undefined$' <<<"$shown" || fail "the entry at point 2 was not undone: $shown"
grep -q '^3 1: undefined$' <<<"$shown" || fail "the entry at point 3 was not undone: $shown"

focus "$main"
keys ctrl+y
keys ctrl+s
sleep 1
shown=$("$cli" show typed.quor)
grep -q '^2 1: 2 2$' <<<"$shown" || fail "Ctrl+Y did not bring 2 back: $shown"
grep -q '^3 1: undefined$' <<<"$shown" || fail "Ctrl+Y brought more than one entry: $shown"
ls "$copies"/*.index >/dev/null 2>&1 && fail "a saved table left a recovery copy"

keys 4 Return
for _ in $(seq 50); do
    ls "$copies"/*.index >/dev/null 2>&1 && break
    sleep 0.2
done
ls "$copies"/*.index >/dev/null 2>&1 || fail "no recovery copy after the idle time"
sleep 0.5
kill -9 "$pid"
wait "$pid" 2>/dev/null || true

"$ornel" &
pid=$!
question=$(wait_window "ORNEL\\+ 1\\.3")
focus "$question"
keys Return
main=$(wait_window "ORNEL +")
focus "$main"
keys ctrl+s
sleep 1
shown=$("$cli" show typed.quor)
grep -q '^3 1: 4 4$' <<<"$shown" || fail "the restored table lost the value typed before the kill: $shown"
grep -q '^2 1: 2 2$' <<<"$shown" || fail "the restored table lost point 2: $shown"
ls "$copies"/*.index >/dev/null 2>&1 && fail "the saved restored table left a copy"
echo "undo drive passed"
