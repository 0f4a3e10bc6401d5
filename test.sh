#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a throwaway PostgreSQL cluster on loopback
# (scripts/with-pg.sh) and runs every test on SQLite and on PostgreSQL. Extra arguments go to ctest
# (for example: -R data).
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

# Nor may a test program leave anything in the temporary folder (a folder named after it there,
# as QTemporaryDir names them, made during the run and still there after it).
temp_root=${TMPDIR:-/tmp}
run_start=$(mktemp "$temp_root/mensalto-test-run.XXXXXX")
temp_left() {
  find "$temp_root" -mindepth 1 -maxdepth 1 -newer "$run_start" \( -name 'tst_*' -o -name 'bench_*' \) -printf '%p\n' | sort
}

before=$(real_state)
cd "$root/build"
status=0
# The throwaway PostgreSQL cluster (scripts/with-pg.sh) lives as long as the ctest run.
"$root/scripts/with-pg.sh" ctest --output-on-failure --parallel "${MENSALTO_TEST_JOBS:-$(nproc)}" "$@" || status=$?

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

left=$(temp_left)
rm -f "$run_start"
if [[ -n $left ]]; then
  echo "test.sh: test programs left these in the temporary folder $temp_root (another test run at the same time may have made them):" >&2
  echo "$left" | sed 's/^/  /' >&2
  status=1
fi

after=$(real_state)
if [[ "$before" != "$after" ]]; then
  echo "test.sh: the run changed the user's own program folders (${real_folders[*]}); a test left its home:" >&2
  diff <(echo "$before") <(echo "$after") | grep '^[<>]' >&2 || true
  status=1
fi
exit "$status"
