#!/usr/bin/env bash
# Configures (once) and builds everything into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Several work trees of this repository share one compiler cache.
export CCACHE_BASEDIR="$root"
# Debug info would otherwise put each build folder into the cache key.
export CCACHE_NOHASHDIR=true
build_type=${MENSALTO_BUILD_TYPE:-RelWithDebInfo}
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi
cmake --build build --parallel "${MENSALTO_JOBS:-$(nproc)}" "$@"
