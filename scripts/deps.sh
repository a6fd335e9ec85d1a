#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, and only those that are missing.
# Usage: scripts/deps.sh [linux|windows|all]   (default: linux)
set -euo pipefail

linux_packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev openssl libcurl4-openssl-dev zlib1g-dev
  libboost-json1.81-dev libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
)
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 dpkg-dev
)

case "${1:-linux}" in
  linux) wanted=("${linux_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  all) wanted=("${linux_packages[@]}" "${windows_packages[@]}") ;;
  *) echo "usage: $0 [linux|windows|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another install on the machine holds the package manager's locks for a while: wait for them
# (up to 10 minutes) rather than fail. The timeout covers dpkg's locks; the package lists' lock
# that "update" takes has no timeout of its own, so "update" is tried again while it is held.
apt_get=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600)
lock_deadline=$((SECONDS + 600))
until update_output=$("${apt_get[@]}" update -qq 2>&1); do
  if ! grep -q 'Could not get lock' <<<"$update_output" || [ "$SECONDS" -ge "$lock_deadline" ]; then
    printf '%s\n' "$update_output" >&2
    exit 1
  fi
  sleep 5
done
[ -z "$update_output" ] || printf '%s\n' "$update_output"
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
