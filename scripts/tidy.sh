#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the Qt-free sources changed since a base
# revision (the core, the settings, the application state, the command-line tool without its
# render helper), with the compile commands of a configured build. Fails on any finding.
#   bash scripts/tidy.sh [BASE [BUILD_DIR]]     (BASE: HEAD~1 by default; BUILD_DIR: build)
# A header is checked through the sources that include it.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD~1}
build=${2:-build}
places=(formula table approx settings app/state cli ':!cli/Render*')

if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
    echo "tidy: no revision $base; nothing to compare with" >&2
    exit 0
fi
mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- "${places[@]}" | grep '\.cpp$' || true)
if [ ${#files[@]} -eq 0 ]; then
    echo "tidy: no changed sources since $base"
    exit 0
fi
echo "tidy: ${#files[@]} changed source(s) since $base"

# The compile commands without the GCC-only options clang does not know.
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
sed -e 's/ -fvect-cost-model=[a-z]*//g' "$build/compile_commands.json" >"$db/compile_commands.json"

printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$db" --quiet --warnings-as-errors='*' 2>/dev/null
