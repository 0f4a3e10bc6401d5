#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster on loopback (fsync off, trust for the superuser), runs the
# given command with MENSALTO_TEST_PG naming it, and stops and removes the cluster however the
# command ends. The command's exit status is this script's. For example:
#   scripts/with-pg.sh build/bench/bench_totals 2000000 500000 1,3,8,10
set -euo pipefail
if [[ $# -eq 0 ]]; then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$pgbin" ]]; then
  echo "with-pg.sh: no PostgreSQL server binaries found" >&2
  exit 1
fi

tmp=$(mktemp -d /tmp/mensalto-pg.XXXXXX)
as_pg=()
if [[ $(id -u) -eq 0 ]]; then
  chown postgres:postgres "$tmp"
  as_pg=(runuser -u postgres --)
fi

stop_cluster() {
  if [[ -f "$tmp/data/postmaster.pid" ]]; then
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM

"${as_pg[@]}" "$pgbin/initdb" -D "$tmp/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$tmp/initdb.log" 2>&1 \
  || { cat "$tmp/initdb.log" >&2; exit 1; }
# The superuser of the throwaway cluster needs no password; every other role logs in with one, so
# that the tests can check what a wrong password does.
cat >"$tmp/pg_hba.conf" <<HBA
local all postgres trust
host  all postgres 127.0.0.1/32 trust
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA
"${as_pg[@]}" cp "$tmp/pg_hba.conf" "$tmp/data/pg_hba.conf"
# A port that looks free can still be taken (or held bound without listening) by the time the
# server binds it: a start that fails to bind is tried again on another port.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=0
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 20000))
  port_free "$candidate" || continue
  rm -f "$tmp/server.log"
  if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w start \
    -o "-c listen_addresses=127.0.0.1 -p $candidate -k $tmp -c fsync=off -c full_page_writes=off -c synchronous_commit=off -c max_connections=300" \
    >/dev/null; then
    port=$candidate
    break
  fi
  grep -q "could not create any TCP/IP sockets" "$tmp/server.log" || { cat "$tmp/server.log" >&2; exit 1; }
done
if [[ $port -eq 0 ]]; then cat "$tmp/server.log" >&2; echo "with-pg.sh: no free loopback port" >&2; exit 1; fi

export MENSALTO_TEST_PG="host=127.0.0.1 port=$port user=postgres"
echo "with-pg.sh: PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"

status=0
"$@" || status=$?
exit "$status"
