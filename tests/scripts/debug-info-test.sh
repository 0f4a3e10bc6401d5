#!/usr/bin/env bash
# Every object of the build names the folder of its .dwo file (its debug information, kept beside
# it) relative to the checkout, and that name leads from the checkout's top folder to the .dwo
# beside the object in this build folder. The compiler cache serves objects compiled in other
# checkouts: an object naming another checkout's build folder would leave a debugger here without
# debug information, or reading another checkout's.
set -euo pipefail
source_dir=$1
binary_dir=$2
checked=0
# The objects the build makes (compile_commands.json names each after -o, relative to the build
# folder), those made so far; not the files an older configuration left behind.
objects() {
  grep -o ' -o [^ "]*\.o' "$binary_dir/compile_commands.json" | sed 's/^ -o //' | sort -u | while IFS= read -r object; do
    if [[ -f $binary_dir/$object ]]; then printf '%s\0' "$binary_dir/$object"; fi
  done
}
# One line per object with split debug information: the object, its folder, its .dwo's name.
while IFS=$'\t' read -r object folder dwo; do
  if [[ $folder == /* || -z $folder ]]; then
    echo "$object names the folder of its debug information as \"$folder\", not relative to the checkout" >&2
    exit 1
  fi
  if [[ ! "$source_dir/$folder/$dwo" -ef "${object%.o}.dwo" ]]; then
    echo "$object names $folder/$dwo from the checkout's top folder, which is not the .dwo beside it" >&2
    exit 1
  fi
  checked=$((checked + 1))
done < <(objects |
  # (/dev/null, not a file readelf reads, makes it name each file it reads, however few)
  xargs -0 -r sh -c 'readelf --debug-dump=no-follow-links --debug-dump=info --dwarf-depth=1 "$@" /dev/null 2>/dev/null; true' sh |
  awk '/^File: / { object = $2; folder = ""; dwo = "" }
       /DW_AT_comp_dir/ && folder == "" { sub(/.*DW_AT_comp_dir *:.*: /, ""); folder = $0 }
       /DW_AT_dwo_name/ && dwo == "" { sub(/.*DW_AT_dwo_name *:.*: /, ""); dwo = $0 }
       folder != "" && dwo != "" && object != "" { print object "\t" folder "\t" dwo; object = "" }')
echo "$checked objects name their debug information relative to the checkout"
