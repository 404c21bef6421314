#!/usr/bin/env bash
# Starts or stops a private PostgreSQL for the server tests.
#   pg-fixture.sh start STATE_FILE   writes the connection URL to STATE_FILE
#   pg-fixture.sh stop STATE_FILE
# The cluster listens on a Unix socket inside its own temporary folder only,
# so it never collides with another server on this machine. PostgreSQL
# refuses to run as root; as root the cluster runs as the postgres user.
set -euo pipefail
cmd=$1 state=$2

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  id "$owner" >/dev/null 2>&1 || owner=nobody
  as_owner=(runuser -u "$owner" --)
fi

case $cmd in
start)
  if [[ -z $bin || ! -x $bin/initdb || ! -x $bin/pg_ctl ]]; then
    echo "unavailable: PostgreSQL server binaries not found under /usr/lib/postgresql" > "$state"
    exit 0
  fi
  dir=$(mktemp -d /tmp/veskora-pg.XXXXXX)
  chmod 755 "$dir"
  [[ ${#as_owner[@]} -gt 0 ]] && chown "$owner" "$dir"
  if ! "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -A trust -U veskora -E UTF8 --no-sync >"$dir/initdb.log" 2>&1; then
    echo "unavailable: initdb failed: $(tail -n 3 "$dir/initdb.log" | tr '\n' ' ')" > "$state"
    exit 1
  fi
  if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p 5432 -k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c max_connections=300" \
      start >/dev/null; then
    echo "unavailable: PostgreSQL did not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')" > "$state"
    exit 1
  fi
  printf 'postgresql://veskora@/postgres?host=%s&port=5432\n%s\n' "$dir" "$dir" > "$state"
  ;;
stop)
  [[ -f $state ]] || exit 0
  dir=$(sed -n 2p "$state")
  if [[ -n $dir && -d $dir/data ]]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
  fi
  rm -f "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
  ;;
esac
