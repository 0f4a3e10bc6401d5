#!/usr/bin/env bash
# Installs what is missing, builds, and starts Mensalto on the local sample database.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/src/app/mensalto" "$@"
