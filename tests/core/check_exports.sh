#!/bin/sh
# The shared library exports the API and the device layer's GDI calls, and
# nothing else.  Usage: check_exports.sh LIBRARY DEF_FILE GDI_HEADER [--all]
# With --all every name of the .def list must be present.
set -eu
lib=$1 def=$2 header=$3 all=${4:-}
api=$(sed -n 's/^ *\([A-Za-z0-9_]*\) *= *[A-Za-z0-9_]*@[0-9]*$/\1/p' "$def" | sort -u)
gdi=$(sed -n 's/^ZELGDI_EXPORT [^(]*[ *]\([A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort -u)
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWi]$/ {print $3}' | sed 's/@.*//' | sort -u)
status=0
for s in $exported; do
  if ! printf '%s\n%s\n' "$api" "$gdi" | grep -qx "$s"; then
    echo "unexpected export: $s (give it hidden visibility)"; status=1
  fi
done
n=$(printf '%s\n' "$api" | grep -c .)
[ "$n" -eq 41 ] || { echo "the .def list holds $n names, not 41"; status=1; }
missing=""
for s in $api; do printf '%s\n' "$exported" | grep -qx "$s" || missing="$missing $s"; done
if [ -n "$missing" ]; then
  if [ "$all" = "--all" ]; then echo "missing exports:$missing"; status=1
  else echo "not yet built:$missing"; fi
fi
exit $status
