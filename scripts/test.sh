#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a Release build, the tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and a
# short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
scripts/deps.sh linux

section() { printf '\n=== %s ===\n' "$*"; }

section "Include rules"
scripts/check-includes.sh

section "Release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release

section "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

section "ThreadSanitizer (threaded tests)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target platform_process_tests programmer_tests platform_console_tests
ctest --preset tsan -L threads

section "Fuzz targets (short runs)"
scripts/fuzz.sh 20

section "Windows build, unit tests and end-to-end suite under Wine"
scripts/test-windows.sh
