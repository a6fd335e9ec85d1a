#!/usr/bin/env bash
# Times the updater on demand (not part of the tests):
#  1. N successful simulated updates with small programs, beside N RSA-2048 key generations by
#     the openssl command: the difference of the medians is the updater's own cost beyond its
#     one key generation (staging, 18 programmer runs, 2 HTTP exchanges, crypto, status lines);
#  2. one update with 16 programs of 1 MiB each: wall time and peak memory, beside the crypto
#     benchmark's encrypt and decrypt of a payload of that size.
# Usage: scripts/benchmark.sh [N]   (default 40)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$source_dir"
runs=${1:-40}

scripts/deps.sh linux
command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null 2>&1 || sudo apt-get install -y -qq time >/dev/null; }
cmake --preset release >/dev/null
cmake --build --preset release --target update7150 rq7150-service crypto_benchmark >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/rq7150-benchmark.XXXXXX")
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT

start_service() {  # name, extra args...; prints the port
  local name=$1; shift
  build/release/rq7150-service "$@" >"$work/$name.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do
    local port
    port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$name.out")
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.05
  done
  echo "service $name did not start" >&2; exit 1
}

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

small_port=$(start_service small --program-bytes 64)
: >"$work/updater.ms"; : >"$work/openssl.ms"
for run in $(seq "$runs"); do
  begin=$(now_ms)
  RQ7150_DEVICE_DIR=$work/device-small build/release/update7150 "server=127.0.0.1:$small_port" >/dev/null 2>&1
  echo $(( $(now_ms) - begin )) >>"$work/updater.ms"
  begin=$(now_ms)
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 >/dev/null 2>&1
  echo $(( $(now_ms) - begin )) >>"$work/openssl.ms"
done
updater_median=$(median <"$work/updater.ms")
openssl_median=$(median <"$work/openssl.ms")
echo "successful update, median of $runs:       ${updater_median} ms"
echo "openssl genpkey RSA-2048, median of $runs: ${openssl_median} ms"
echo "updater's own cost beyond key generation: $(awk -v a="$updater_median" -v b="$openssl_median" 'BEGIN { print a - b }') ms (target: at most 40 ms)"

large_port=$(start_service large --program-bytes $((1024 * 1024 * 16 / 45)))
# Intel HEX records of 16 bytes take 45 characters: 16/45 MiB of code give 1 MiB of text.
/usr/bin/time -f '%e %M' -o "$work/large.time" env RQ7150_DEVICE_DIR="$work/device-large" \
  build/release/update7150 "server=127.0.0.1:$large_port" >/dev/null 2>&1
read -r large_seconds large_kib <"$work/large.time"
package_bytes=$(du -cb "$work"/device-large/program-*.hex | tail -n 1 | cut -f 1)
echo "update with 16 programs of ~1 MiB: ${large_seconds} s, peak memory ${large_kib} KiB, program text $((package_bytes / 1024)) KiB"
echo "  (target: peak memory under 8 x the package text, $((8 * package_bytes / 1024)) KiB)"
echo "crypto benchmark for comparison (encrypt + decrypt of 16 MiB):"
build/release/tests/crypto/crypto_benchmark --benchmark_filter='crypt/16777216' 2>/dev/null | grep -iE '^(en|de)crypt' || true
