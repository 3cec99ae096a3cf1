#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, on a free loopback port, in a temporary folder.
#   scripts/postgres_test_cluster.sh start STATE_DIR   # writes STATE_DIR/url (a libpq URI)
#   scripts/postgres_test_cluster.sh stop STATE_DIR    # stops it and removes its folder
# PostgreSQL refuses to run as root: as root the cluster runs as the unprivileged user nobody,
# in a folder that user owns.
set -euo pipefail
command=$1
state=$2

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z $bin || ! -x $bin/initdb ]]; then
  echo "PostgreSQL's server programs are missing (scripts/setup.sh installs the package postgresql)" >&2
  exit 1
fi
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
run() { "${as_owner[@]}" "$@"; }

case $command in
  start)
    mkdir -p "$state"
    if [[ -f $state/folder ]]; then  # a cluster of an earlier run that was not stopped
      "$0" stop "$state" || true
    fi
    folder=$(mktemp -d /tmp/snowy-postgres-XXXXXX)
    ((${#as_owner[@]})) && chown nobody:nogroup "$folder"
    echo "$folder" >"$state/folder"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    run "$bin/initdb" -D "$folder/data" -U snowy --auth=trust -E UTF8 --no-locale \
      >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    # A test cluster: nothing in it must survive a crash, so it skips the disk flushes.
    run "$bin/pg_ctl" -D "$folder/data" -l "$folder/postgres.log" -w -t 60 \
      -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=200" \
      start >/dev/null || { cat "$folder/postgres.log" >&2; exit 1; }
    echo "postgresql://snowy@127.0.0.1:$port/postgres" >"$state/url"
    echo "PostgreSQL test cluster on 127.0.0.1:$port in $folder"
    ;;
  stop)
    [[ -f $state/folder ]] || exit 0
    folder=$(cat "$state/folder")
    if [[ -d $folder/data ]]; then
      run "$bin/pg_ctl" -D "$folder/data" -m fast -w -t 60 stop >/dev/null || true
    fi
    rm -rf "$folder"
    rm -f "$state/folder" "$state/url"
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
