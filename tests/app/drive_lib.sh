# What the keyboard drives share: a scratch folder that goes with the program, and waiting
# for windows and files on the virtual display. Sourced with the program's path in $ornel.
set -euo pipefail
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# The program's settings (window place, recent files) go with the scratch folder too.
export XDG_CONFIG_HOME="$work/config"
# UTF-8 so that window titles in Russian can be matched; "." as the decimal separator.
export LC_ALL=C.UTF-8

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The id of a visible window whose title matches, waiting up to 20 s for it.
wait_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    fail "no window titled '$1'"
}

wait_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    fail "window '$1' stayed open"
}

wait_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.2
    done
    fail "no file $1"
}

# Starts the program (with ARGS) in a folder without "Presets.pr": the scales dialog comes
# first and is closed with its default settings; then $main is the main window, not yet
# focused, and $pid the program.
start_first_run() {
    "$ornel" "$@" &
    pid=$!
    local scales
    scales=$(wait_window "Шкалы и свойства")
    focus "$scales"
    keys Return
    wait_gone "Шкалы и свойства"
    main=$(wait_window "ORNEL +")
}

# Ctrl+I in the main window: NAME typed into the file chooser, then the size form's offer (the
# plot panel's size) taken with Enter; waits for FILE, NAME itself unless given.
export_picture() {
    focus "$main"
    keys ctrl+i
    focus "$(wait_window "Сохранить как")"
    xdotool type --delay 20 "$work/$1"
    keys Return
    focus "$(wait_window "Размер изображения")"
    keys Return
    wait_file "${2:-$1}"
}

focus() {
    xdotool windowfocus --sync "$1"
    sleep 0.3
}

keys() {
    xdotool key --delay 80 "$@"
    sleep 0.3
}
