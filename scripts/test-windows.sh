#!/usr/bin/env bash
# The Windows x86-64 build: installs what is missing, builds the Windows libraries (cached by
# version), cross-builds every Windows executable with mingw-w64, runs the unit tests under Wine,
# then the end-to-end suite (a Linux program, with the Linux local update service) against the
# Windows updater under Wine. Works headless and as root: Wine needs no display for console
# programs. Exits non-zero when anything fails.
#
# Usage: scripts/test-windows.sh [ctest arguments for both test runs...]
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
# A build tree configured with another prefix keeps that prefix's libraries in its cache.
if [ -f "$build_dir/CMakeCache.txt" ] &&
   ! grep -qxF "RQ7150_WINDOWS_DEPS:PATH=$deps_prefix" "$build_dir/CMakeCache.txt"; then
  rm "$build_dir/CMakeCache.txt"
fi
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DRQ7150_WINDOWS_DEPS="$deps_prefix" \
  -DCMAKE_BUILD_TYPE=Release -DRQ7150_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

section "No build-machine paths in the executable"
# A path of the build machine in the executable is a path that the program may read on the
# user's current drive, where any user may create folders (and it tells how it was built).
status=0
for build_path in "$source_dir" "$build_dir" "$deps_prefix" "$(cd "$deps_prefix" && pwd -P)"; do
  if grep -qaF -- "$build_path" "$build_dir/update7150.exe"; then
    echo "update7150.exe holds the build path $build_path:" >&2
    grep -aoF -- "$build_path" "$build_dir/update7150.exe" | sort | uniq -c >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "none of $source_dir, $build_dir, $deps_prefix"

section "Linux end-to-end suite and local service"
# The suite and the service are Linux programs; the release build is the one CI builds as well.
cmake --preset release >/dev/null
cmake --build --preset release --target e2e_tests rq7150-service

section "Unit tests under Wine"
# A fresh prefix for every run, made before the tests start so that parallel tests do not race
# to create it. The toolchain file points the test emulator at this same prefix.
rm -rf "$WINEPREFIX"
# wineboot also complains about the 32-bit half that a 64-bit-only Wine lacks; the prefix
# itself is what counts.
wineboot -i >"$build_dir/wineboot.log" 2>&1 || true
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || { cat "$build_dir/wineboot.log" >&2; echo "Wine prefix not created" >&2; exit 1; }
wineserver -w  # the prefix is complete once wineboot's server has written it out
# The user's temporary directory with blanks in its name, so that every staging directory of
# the updater (and every path of the stand-in programmer) holds blanks under Wine.
mkdir -p "$WINEPREFIX/drive_c/rq7150 temp"
for variable in TEMP TMP; do
  wine reg add 'HKCU\Environment' /v "$variable" /t REG_SZ /d 'C:\rq7150 temp' /f </dev/null >/dev/null
done
wineserver -w
# One server for the whole test run instead of one per test. It and Wine's services outlive the
# commands that start them: they must not hold this script's output open.
wineserver -p 60 </dev/null >/dev/null 2>&1 || true
# The first program in a new prefix waits for Wine's own services to come up, longer than test
# discovery allows; this one takes that wait.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# A failing test runs once more: Wine's CreateProcess now and then fails under load (below).
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@" || status=$?

section "End-to-end suite under Wine"
# Each case is a process of its own (the harness sets environment variables for its children).
# Fewer at a time than the cores, and a case that fails is run once more: with many cases
# starting Windows processes at once, Wine's CreateProcess now and then fails with "Internal
# error", which a Windows machine does not do. A case that fails twice fails the run.
e2e_jobs=$(( jobs < 6 ? jobs : 6 ))
# The module and the libraries' prefix are for the case that plants OpenSSL configurations.
RQ7150_E2E_LAUNCHER=$(command -v wine) RQ7150_E2E_UPDATER=$build_dir/update7150.exe \
  RQ7150_E2E_MARKER_MODULE=$build_dir/tests/e2e/marker-module.dll RQ7150_E2E_WINDOWS_DEPS=$deps_prefix \
  ctest --test-dir "$source_dir/build/release" -L e2e --output-on-failure -j "$e2e_jobs" \
  --repeat until-pass:2 "$@" || status=$?
exit $status
