#!/usr/bin/env bash
# Fails when an object of the build in the given folder (default build/) was compiled with a
# warning, naming each one: the build is kept free of warnings (scripts/compile.sh keeps what the
# compiler said beside each object).
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
mapfile -t found < <(find "$build" -name '*.o.warnings' -type f | sort)
if ((${#found[@]})); then
  echo "check-warnings: the build has warnings; mend them (the compiler said):" >&2
  for f in "${found[@]}"; do
    grep -E 'warning:' "$f" >&2 || cat "$f" >&2
  done
  exit 1
fi
