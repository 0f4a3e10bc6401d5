#!/usr/bin/env bash
# scripts/build.sh builds the targets it is given by name, and passes the options of `cmake --build`
# (with the values they take) through as they are.
set -euo pipefail
scripts=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/build" "$tmp/bin"
cp "$scripts/build.sh" "$tmp/scripts/"
touch "$tmp/build/build.ninja" # configured already
cat >"$tmp/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$CMAKE_CALLS"
FAKE
chmod +x "$tmp/bin/cmake"

expect() { # the arguments of build.sh (split at spaces), what follows `--build build --parallel 2`
  : >"$tmp/calls"
  # shellcheck disable=SC2086
  PATH="$tmp/bin:$PATH" CMAKE_CALLS="$tmp/calls" MENSALTO_JOBS=2 "$tmp/scripts/build.sh" $1
  local want="--build build --parallel 2${2:+ $2}"
  local got
  got=$(cat "$tmp/calls")
  if [[ $got != "$want" ]]; then
    echo "scripts/build.sh $1 ran: cmake $got" >&2
    echo "expected:                cmake $want" >&2
    exit 1
  fi
}

expect "" ""
expect "maintenance" "--target maintenance"
expect "tst_csvexchange bench_csv" "--target tst_csvexchange --target bench_csv"
expect "--target mensalto" "--target mensalto"
expect "-t mensalto" "-t mensalto"
expect "-j 4 tst_tax" "-j 4 --target tst_tax"
expect "--parallel tst_tax" "--parallel --target tst_tax"
expect "--config Debug tst_tax" "--config Debug --target tst_tax"
expect "--verbose tst_tax" "--verbose --target tst_tax"
expect "tst_tax -- -n -d stats" "--target tst_tax -- -n -d stats"
