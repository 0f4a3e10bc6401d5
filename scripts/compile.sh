#!/usr/bin/env bash
# The compiler launcher of the build: runs one compilation (its arguments are the compiler and its
# command line, after ccache when there is one) and keeps what the compiler said beside the object
# it makes, in <object>.warnings, or removes that file when it said nothing. So the warnings of the
# whole build can be told (scripts/check-warnings.sh) without compiling anything again: an object is
# made again, and its file with it, whenever its source changes.
set -uo pipefail
object=""
previous=""
for arg in "$@"; do
  [[ $previous == -o ]] && object=$arg
  previous=$arg
done
said=$(mktemp)
trap 'rm -f "$said"' EXIT
"$@" 2>"$said"
status=$?
cat "$said" >&2
if [[ -n $object ]]; then
  if [[ $status -eq 0 && -s $said ]]; then
    cp "$said" "$object.warnings"
  else
    rm -f "$object.warnings"
  fi
fi
exit $status
