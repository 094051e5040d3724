#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test: the normal build and its
# suite, clang-tidy on the changed sources, the Qt-free targets built alone, the undo and
# recovery tests under ThreadSanitizer, then the whole suite under AddressSanitizer +
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
bash scripts/check-format.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# .clang-tidy on the sources the last commit changed (ORNEL_TIDY_BASE: since another revision).
bash scripts/tidy.sh "${ORNEL_TIDY_BASE:-HEAD~1}" build

# The Qt-free targets alone: the core and the command-line tool, with their tests.
cmake -S . -B build-core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNEL_GUI=OFF -DORNEL_BENCH=OFF
cmake --build build-core -j "$jobs"
# (less the 2 GiB text read, which the normal build has just run)
ctest --test-dir build-core --output-on-failure -j "$jobs" -E 'MoreLinesThanA32BitCountHolds'

# Undo and the recovery copy, which is written on a thread of its own, under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORNEL_TSAN=ON -DORNEL_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target app_undo_state_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/app/app_undo_state_test

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORNEL_SANITIZE=ON -DORNEL_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
