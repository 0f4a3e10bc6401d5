#!/usr/bin/env bash
# Configures (once) and builds into build/: everything, or the targets named.
#   scripts/build.sh                        everything
#   scripts/build.sh tst_csvexport mensalto  those targets and what they need
# Options of `cmake --build` pass through as they are (`--target mensalto`, `-j 4`, `-- -n`, ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Several checkouts of this repository share one compiler cache: paths under the checkout are
# hashed relative to it. The build folder's place is hashed as the debug information names it,
# relative to the checkout (CMakeLists.txt), so an object served from the cache names no other
# checkout's folder.
export CCACHE_BASEDIR="$root"
build_type=${MENSALTO_BUILD_TYPE:-RelWithDebInfo}
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi

# A bare word is a target name; an option and the value it takes, and everything after "--" (for
# the build tool), are passed on as they are.
args=()
while (($# > 0)); do
  case $1 in
    --)
      args+=("$@")
      break
      ;;
    --target | -t | --config | --parallel | -j)
      args+=("$1")
      shift
      # --parallel and -j take an optional number; the others always take a value.
      if (($# > 0)) && { [[ ${args[-1]} != --parallel && ${args[-1]} != -j ]] || [[ $1 =~ ^[0-9]+$ ]]; }; then
        args+=("$1")
        shift
      fi
      continue
      ;;
    -*)
      args+=("$1")
      ;;
    *)
      args+=(--target "$1")
      ;;
  esac
  shift
done
cmake --build build --parallel "${MENSALTO_JOBS:-$(nproc)}" "${args[@]}"
