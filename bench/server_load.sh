#!/usr/bin/env bash
# Speed of snowy-server on loopback: lookups per second with 1 and 4 server threads, upload
# latency of a 150 KB picture at 50 uploads per second, and the memory of 1,000 idle
# connections, on SQLite and on PostgreSQL (a throwaway cluster). TLS is verified throughout.
#   bench/server_load.sh [BUILD_DIR]     (default build; needs build/bench/server_load)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
server=$build/snowy-server
load=$build/bench/server_load
work=$(mktemp -d /tmp/snowy-server-load-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$root/scripts/postgres_test_cluster.sh" stop "$work/postgres" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Certificates from the try-it mode.
"$server" --dev "$work/dev" >"$work/dev.out" 2>/dev/null &
dev=$!
for _ in $(seq 100); do [[ -s $work/dev.out ]] && break; sleep 0.1; done
kill "$dev"; wait "$dev" 2>/dev/null || true
ca=$work/dev/ca.pem

"$root/scripts/postgres_test_cluster.sh" start "$work/postgres" >/dev/null
postgres_url=$(cat "$work/postgres/url")

run() {  # DATABASE_KIND DATABASE_URL THREADS
  local kind=$1 url=$2 threads=$3 conf=$work/$1-$3.conf
  cat >"$conf" <<CONF
certificate = $work/dev/server-cert.pem
private_key = $work/dev/server-key.pem
listen = 127.0.0.1:0
database = $url
moderation = after
threads = $threads
uploads_per_minute = 1000000
lookups_per_minute = 100000000
access_log =
CONF
  "$server" --config "$conf" >"$work/out" 2>/dev/null &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do [[ -s $work/out ]] && break; sleep 0.1; done
  local base
  base=$(sed -n 's/^url //p' "$work/out")
  "$load" uploads "$base" "$ca" 10 0.5 150000 1 >/dev/null
  local number
  number=$(curl -s --cacert "$ca" "$base/Train/api/select.php?id=" | awk -F, '{print $NF}')
  echo "== $kind, $threads server thread(s)"
  # One client per server thread: a thread serves one keep-alive connection at a time.
  "$load" lookups "$base" "$ca" "$threads" 5 "$number"
  "$load" uploads "$base" "$ca" 50 10 150000 "$threads"
  "$load" idle "$base" "$pid" 1000
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

for threads in 1 4; do
  run sqlite "sqlite:$work/entries-$threads.db" "$threads"
  run postgres "$postgres_url" "$threads"
done
