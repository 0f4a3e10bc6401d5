#!/usr/bin/env bash
# The warning check sees what the compiler said through the build's launcher: an object compiled
# with a warning fails the check, naming it, even though nothing is compiled again; once the source
# is mended and compiled again, the check passes.
set -euo pipefail
scripts=$1
compiler=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

compile() { # source text
  printf '%s\n' "$1" >"$tmp/unit.cpp"
  "$scripts/compile.sh" "$compiler" -Wall -Wextra -c "$tmp/unit.cpp" -o "$tmp/obj/unit.cpp.o" 2>/dev/null
}
expect() { # ok|fail, what
  if "$scripts/check-warnings.sh" "$tmp/obj" >"$tmp/said" 2>&1; then got=ok; else got=fail; fi
  if [[ $got != "$1" ]]; then
    echo "check-warnings after $2: expected $1, got $got" >&2
    cat "$tmp/said" >&2
    exit 1
  fi
}

mkdir -p "$tmp/obj"
compile 'int twice(int x) { return 2 * x; }'
expect ok "a clean unit"
compile 'int twice(int x) { int unused; return 2 * x; }'
expect fail "an unused variable"
grep -q "unused variable" "$tmp/said" || { echo "check-warnings did not name the warning" >&2; exit 1; }
compile 'int next(int x) { return x = x++ + 1; }'
expect fail "a sequence point"
compile 'int twice(int x) { return 2 * x; }'
expect ok "the unit mended"
# A unit that does not compile leaves no stale warning behind.
compile 'int twice(int x) { int unused; return 2 * x }' || true
expect ok "a unit that does not compile"
