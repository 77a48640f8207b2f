#!/bin/sh
# zelwerk3.dll is a 32-bit DLL whose export table holds exactly the names of
# the .def list, undecorated (no leading underscore, no @N), and which imports
# from system DLLs only (no runtime DLL must ship beside it).
# Usage: check_dll.sh OBJDUMP DLL DEF_FILE
set -eu
objdump=$1 dll=$2 def=$3
dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
"$objdump" -p "$dll" >"$dump"
status=0

grep -q 'file format pei-i386' "$dump" || { echo "not a 32-bit PE image"; status=1; }
grep -q '^Name[[:space:]].*zelwerk3\.dll' "$dump" || { echo "export directory does not name zelwerk3.dll"; status=1; }

want=$(sed -n 's/^[[:space:]]*\([A-Za-z0-9_]*\)[[:space:]]*=[[:space:]]*[A-Za-z0-9_]*@[0-9]*[[:space:]]*$/\1/p' "$def" | sort)
got=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$dump" |
      sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\)[[:space:]]*$/\1/p' | sort)
n=$(printf '%s\n' "$want" | grep -c .)
[ "$n" -eq 41 ] || { echo "the .def list holds $n names, not 41"; status=1; }
if [ "$got" != "$want" ]; then
  echo "export names differ from the .def list (< missing, > unexpected):"
  printf '%s\n' "$want" >"$dump.want"
  printf '%s\n' "$got" >"$dump.got"
  diff "$dump.want" "$dump.got" | grep '^[<>]' || true
  rm -f "$dump.want" "$dump.got"
  status=1
fi
for s in $got; do
  case $s in
    _* | *@*) echo "decorated export: $s"; status=1 ;;
  esac
done

imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*\([^[:space:]]*\).*/\1/p' "$dump")
[ -n "$imports" ] || { echo "no import table found"; status=1; }
for d in $imports; do
  case $(printf '%s' "$d" | tr 'A-Z' 'a-z') in
    kernel32.dll | gdi32.dll | user32.dll | msvcrt.dll) ;;
    *) echo "imports a non-system DLL: $d"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "exports: $n undecorated names; imports:" $imports
exit $status
