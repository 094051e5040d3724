#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the program in the folder this
# command was run from (the program keeps "Presets.pr" in its current folder, and file
# arguments are relative to it).
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
cd "$here"
exec "$root/build/app/ornel" "$@"
