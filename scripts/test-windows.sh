#!/usr/bin/env bash
# The Windows x86-64 build: installs what is missing, builds the Windows libraries (cached by
# version), cross-builds every Windows executable with mingw-w64 and runs the unit tests under
# Wine. Works headless and as root: Wine needs no display for console programs.
#
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
jobs=$(nproc)
build_dir=$source_dir/build/windows

section() { printf '\n=== %s ===\n' "$*"; }

section "Packages"
scripts/deps.sh linux    # Boost headers and the GoogleTest sources come from the Linux packages
scripts/deps.sh windows

section "Windows libraries"
deps_prefix=$(scripts/build-windows-deps.sh | tail -n 1)

# One Wine prefix of the build's own, also for the test emulator that the toolchain file sets up.
export WINEPREFIX=$build_dir/wineprefix WINEDEBUG=-all WINEARCH=win64
unset DISPLAY

section "Cross build"
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DRQ7150_WINDOWS_DEPS="$deps_prefix" \
  -DCMAKE_BUILD_TYPE=Release -DRQ7150_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

section "Unit tests under Wine"
# A fresh prefix for every run, made before the tests start so that parallel tests do not race
# to create it. The toolchain file points the test emulator at this same prefix.
rm -rf "$WINEPREFIX"
# wineboot also complains about the 32-bit half that a 64-bit-only Wine lacks; the prefix
# itself is what counts.
wineboot -i >"$build_dir/wineboot.log" 2>&1 || true
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || { cat "$build_dir/wineboot.log" >&2; echo "Wine prefix not created" >&2; exit 1; }
wineserver -w  # the prefix is complete once wineboot's server has written it out
wineserver -p 60 || true  # one server for the whole test run instead of one per test
# The first program in a new prefix waits for Wine's own services to come up, longer than test
# discovery allows; this one takes that wait.
wine cmd /c exit >/dev/null 2>&1 || true
status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@" || status=$?
wineserver -k || true
exit $status
