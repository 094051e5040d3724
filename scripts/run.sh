#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/app/ornel ]; then
    exec build/app/ornel "$@"
fi
# Until the main window is built, the command-line tool is the program's way in.
exec build/cli/ornel-cli --help
