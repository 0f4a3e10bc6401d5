#!/usr/bin/env bash
# Photographs the main window under a virtual X display: on an empty folder (no usable database,
# state 0) and on the sample database (state 20), with the File menu and the connection dialog;
# and the customer, supplier and food registers filled with made-up rows.
# The program runs on a scratch settings folder, never on the user's own. Pictures go to the folder
# given (default build/screenshots).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screenshots}
"$root/scripts/build.sh" --target mensalto_screenshots >/dev/null
mkdir -p "$out"
scratch=$(mktemp -d /tmp/mensalto-shots.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The second pair registers stand-ins for the windows not built yet, to show every menu entry in
# its enabled or disabled state.
for run in "empty" "sample" "empty full" "sample full" "registers"; do
  rm -rf "$scratch/data" && mkdir -p "$scratch/data"
  # shellcheck disable=SC2086
  XDG_DATA_HOME="$scratch/data" LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1100x720x24" "$root/build/tests/app/mensalto_screenshots" "$out" $run
done
