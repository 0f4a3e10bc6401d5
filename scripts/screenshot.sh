#!/usr/bin/env bash
# Photographs the main window under a virtual X display: on an empty folder (no usable database,
# state 0) and on the sample database (state 20), with the File menu and the connection dialog, and
# every core window; and the customer, supplier and food registers filled with made-up rows.
# The program runs on a scratch settings folder, never on the user's own. Pictures go to the folder
# given (default build/screenshots), one folder per locale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screenshots}
"$root/scripts/build.sh" --target mensalto_screenshots >/dev/null
mkdir -p "$out"
scratch=$(mktemp -d /tmp/mensalto-shots.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The second pair registers stand-ins for the windows not built yet, to show every menu entry in
# its enabled or disabled state; "windows" photographs every core window, "registers" the customer
# register filled with made-up customers and "goods" the goods register and code registers. Each run happens under
# the plain C locale and under Japanese: the program must look the same in both. MENSALTO_SHOTS
# picks runs ("windows;sample").
runs=${MENSALTO_SHOTS:-empty;sample;empty full;sample full;windows;registers;goods}
IFS=';' read -r -a runs <<<"$runs"
for lang in C ja_JP.UTF-8; do
  mkdir -p "$out/$lang"
  for run in "${runs[@]}"; do
    rm -rf "$scratch/data" "$scratch/home" && mkdir -p "$scratch/data" "$scratch/home"
    # shellcheck disable=SC2086
    env -u LC_ALL -u LANGUAGE HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" LANG="$lang" \
      xvfb-run -a -s "-screen 0 1100x720x24" "$root/build/tests/app/mensalto_screenshots" "$out/$lang" $run
  done
done
