#!/usr/bin/env bash
# A complete simulated update: builds the updater, starts the local update service on a free
# loopback port and runs the updater against it and the stand-in programmer (a simulated
# device), showing its output as a user sees it. Exits with the updater's exit status.
# Arguments are passed on to the updater (for example: rev=2.0 no-update-record).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$source_dir"

scripts/deps.sh linux
cmake --preset release >/dev/null
cmake --build --preset release --target update7150 rq7150-service >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/rq7150-simulation.XXXXXX")
device_dir=$work/device
reports=$work/reports.jsonl

build/release/rq7150-service --reports "$reports" --firmware-rev 1.0.0 \
  >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT

port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/service.out")
  [ -n "$port" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.05
done
[ -n "$port" ] || { echo "the local update service did not start" >&2; exit 1; }

echo "Local update service on 127.0.0.1:$port; simulated device in $device_dir"
echo "\$ update7150 server=127.0.0.1:$port $*"
echo
status=0
RQ7150_DEVICE_DIR=$device_dir build/release/update7150 "server=127.0.0.1:$port" "$@" || status=$?

echo
echo "update7150 exited with status $status"
echo "Programs held by the simulated device: $device_dir"
ls "$device_dir" 2>/dev/null | sed 's/^/  /' || true
echo "Reports recorded by the local update service: $reports"
sed 's/^/  /' "$reports" 2>/dev/null || true
exit "$status"
