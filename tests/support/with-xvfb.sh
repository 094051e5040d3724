#!/usr/bin/env bash
# Runs a command on a virtual X server of its own. The server picks a free display number
# itself and reports it once it accepts clients (-displayfd), so commands started at the same
# time never race for one number. The server goes when the command ends; the command's exit
# status is the script's.
# Usage: with-xvfb.sh COMMAND [ARGUMENTS...]   (XVFB_SCREEN overrides 1280x1024x24)
set -uo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$dir/display" 2>"$dir/server.log" &
server=$!

number=
read -r -t 60 number <"$dir/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "with-xvfb.sh: the X server did not start" >&2
    cat "$dir/server.log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
