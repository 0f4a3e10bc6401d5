#!/usr/bin/env bash
# Installs what is missing, builds the program (only it and what it links: the tests and benchmarks
# are built by ./test.sh), and starts Mensalto on the local sample database.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target mensalto
exec "$root/build/src/app/mensalto" "$@"
