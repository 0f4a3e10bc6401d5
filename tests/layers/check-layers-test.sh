#!/usr/bin/env bash
# The layer check reads includes in both spellings: a tree whose lower floor includes a higher one
# by "..." or by <...> fails, one that points down passes whichever spelling it uses.
set -euo pipefail
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

plant() { # folder, file, include line
  mkdir -p "$tmp/$1/$(dirname "$2")"
  printf '%s\n#include <QString>\n' "$3" >"$tmp/$1/$2"
}
expect() { # ok|fail, folder
  if "$script" "$tmp/$2" >/dev/null 2>&1; then got=ok; else got=fail; fi
  if [[ $got != "$1" ]]; then
    echo "check-layers on $2: expected $1, got $got" >&2
    exit 1
  fi
}

plant down-quoted common/Tax.cpp '#include "common/Tax.h"'
plant down-quoted sales/Slip.cpp '#include "common/Tax.h"'
expect ok down-quoted
plant down-angled sales/Slip.cpp '#include <common/Tax.h>'
expect ok down-angled
plant up-quoted common/Tax.cpp '#include "sales/Slip.h"'
expect fail up-quoted
plant up-angled common/Tax.cpp '#include <sales/Slip.h>'
expect fail up-angled
plant sibling-angled sales/Slip.cpp '#include <purchasing/Order.h>'
expect fail sibling-angled
plant logic-window sales/Slip.cpp '#include <widgets/ui/StringGrid.h>'
expect fail logic-window
echo "1 passed, 0 failed"
