#!/usr/bin/env bash
# Checks that source folders include only their own folder and the floors below them, and that
# logic (outside ui/) includes no window code. Prints every include that breaks the order and
# fails when there is one.
#
#   common <- data <- widgets <- print <- masters <- ledger <- sales, purchasing, costing <- stock
#   <- reports, analysis, maintenance <- app
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The folder of the sources; another one (a test's planted tree) may be given.
cd "${1:-$root/src}"

declare -A floor=(
  [common]=0 [data]=1 [widgets]=2 [print]=3 [masters]=4 [ledger]=5
  [sales]=6 [purchasing]=6 [costing]=6 [stock]=7
  [reports]=8 [analysis]=8 [maintenance]=8 [app]=9
)

bad=0
while IFS= read -r file; do
  folder=${file%%/*}
  if [[ -z ${floor[$folder]+x} ]]; then
    echo "$file: the folder $folder has no place in the layer order" >&2
    bad=1
    continue
  fi
  while IFS= read -r include; do
    target=${include%%/*}
    [[ -z ${floor[$target]+x} ]] && continue # a file beside it or a library header
    if [[ $target != "$folder" && ${floor[$target]} -ge ${floor[$folder]} ]]; then
      echo "$file: includes $include from a floor that is not below $folder" >&2
      bad=1
    fi
    if [[ $file != */ui/* && $file != */main.cpp && $include == */ui/* ]]; then
      echo "$file: logic includes the window header $include" >&2
      bad=1
    fi
  # Both spellings: "common/Currency.h" and <common/Currency.h>; a library header (<QWidget>,
  # <vector>) names no folder of the layer order and is passed over above.
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | grep / | sort)

if ((bad)); then
  echo "check-layers: includes break the layer order" >&2
  exit 1
fi
echo "check-layers: every include points down"
