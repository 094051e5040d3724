#!/usr/bin/env bash
# Drives the real program by keys on a virtual X display: the recovery copy across crashes.
#   - values typed after a save, the program killed once its copy is written; started again
#     with the table file as its argument, Enter restores, and the file given does not replace
#     the restored table: the question about unsaved changes comes, Enter saves the restored
#     values into their file;
#   - a value typed, killed; started again, restored and killed again at once: the third
#     start still offers the value.
# Usage (on an X server, e.g. tests/support/with-xvfb.sh): drive_recovery.sh PATH/TO/ornel PATH/TO/ornel-cli
set -euo pipefail
ornel=$1
cli=$2
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"

export XDG_STATE_HOME=$work/state
export ORNEL_RECOVERY_SECONDS=1
copies=$XDG_STATE_HOME/ornel
question_title="ORNEL\\+ 1\\.3"

wait_copy() {
    for _ in $(seq 50); do
        ls "$copies"/*.index >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "no recovery copy after the idle time"
}

crash() {
    sleep 0.5
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}

# A visible window titled like $1 other than window $2, waiting up to 20 s for it.
wait_other_window() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null || true); do
            if [ "$id" != "$2" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.2
    done
    fail "no second window titled '$1'"
}

start_first_run
focus "$main"
keys 1 Return
keys ctrl+s
save=$(wait_window "Сохранить как")
focus "$save"
xdotool type --delay 20 "$work/given"
keys Return
wait_file given.quor
focus "$main"
keys 2 Return 3 Return
wait_copy
crash

# A double click on the table file after the crash.
"$ornel" "$work/given.quor" &
pid=$!
restore=$(wait_window "$question_title")
focus "$restore"
keys Return
unsaved=$(wait_other_window "$question_title" "$restore")
focus "$unsaved"
keys Return
main=$(wait_window "ORNEL +")
sleep 1
shown=$("$cli" show given.quor)
grep -q '^2 1: .* 2$' <<<"$shown" || fail "the restored point 2 was not saved: $shown"
grep -q '^3 1: .* 3$' <<<"$shown" || fail "the restored point 3 was not saved: $shown"

focus "$main"
keys 9 Return
wait_copy
crash

# Restored, and killed again before its own idle time is up.
"$ornel" &
pid=$!
restore=$(wait_window "$question_title")
focus "$restore"
keys Return
wait_window "ORNEL +" >/dev/null
crash

"$ornel" &
pid=$!
restore=$(wait_window "$question_title")
focus "$restore"
keys Return
main=$(wait_window "ORNEL +")
focus "$main"
keys ctrl+s
sleep 1
shown=$("$cli" show given.quor)
grep -q ' 9$' <<<"$shown" || fail "the value typed before the two crashes was lost: $shown"
echo "recovery drive passed"
