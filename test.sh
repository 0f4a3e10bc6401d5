#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a throwaway PostgreSQL cluster on loopback and
# runs every test on SQLite and on PostgreSQL. Extra arguments go to ctest (for example: -R data).
# It fails when the build has a warning, and when the run changed anything in the user's own program
# folders; at the end it names every test case that was skipped, and why.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" || { echo "test.sh: setting up the machine failed (scripts/setup.sh); no test was run" >&2; exit 1; }
"$root/scripts/build.sh" || { echo "test.sh: the build failed (errors above); no test was run" >&2; exit 1; }
"$root/scripts/check-warnings.sh" "$root/build" || { echo "test.sh: the build has warnings (above); no test was run" >&2; exit 1; }

# The user's own folders of the program: no test may change them (each runs under a home of its own).
real_folders=("${XDG_DATA_HOME:-$HOME/.local/share}/Tessarine" "${XDG_CONFIG_HOME:-$HOME/.config}/Tessarine"
              "${XDG_CACHE_HOME:-$HOME/.cache}/Tessarine" "$HOME/.qttest")
real_state() {
  local folder
  for folder in "${real_folders[@]}"; do
    if [[ -e $folder ]]; then find "$folder" -printf '%y %s %T@ %p\n'; fi
  done | sort
}

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$pgbin" ]]; then
  echo "test.sh: no PostgreSQL server binaries found" >&2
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
if [[ $port -eq 0 ]]; then cat "$tmp/server.log" >&2; echo "test.sh: no free loopback port" >&2; exit 1; fi

export MENSALTO_TEST_PG="host=127.0.0.1 port=$port user=postgres"
echo "test.sh: PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"

before=$(real_state)
cd "$root/build"
status=0
ctest --output-on-failure --parallel "${MENSALTO_TEST_JOBS:-$(nproc)}" "$@" || status=$?

# Qt Test counts a skipped case as passed: the reasons are only in ctest's log, so they are said here.
log="$root/build/Testing/Temporary/LastTest.log"
if [[ -f $log ]]; then
  skips=$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 } /^SKIP   : / { sub(/^SKIP   : /, ""); print "  " test ": " $0 }' "$log")
  if [[ -n $skips ]]; then
    echo "test.sh: these test cases were skipped (not run, whatever the count above says):"
    echo "$skips"
  else
    echo "test.sh: no test case was skipped"
  fi
  # Qt Test's totals of every test program: the cases (each data row and engine apart) that ran, and
  # those skipped.
  awk '/^Totals: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped/ { p += $2; f += $4; s += $6 }
       END { printf "test.sh: %d test cases ran (%d passed, %d failed), %d were skipped\n", p + f, p, f, s }' "$log"
fi

after=$(real_state)
if [[ "$before" != "$after" ]]; then
  echo "test.sh: the run changed the user's own program folders (${real_folders[*]}); a test left its home:" >&2
  diff <(echo "$before") <(echo "$after") | grep '^[<>]' >&2 || true
  status=1
fi
exit "$status"
