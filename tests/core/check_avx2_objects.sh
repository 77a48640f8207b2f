#!/bin/sh
# Objects compiled for AVX2 may define only their own entry points.  An inline
# function from a shared header emitted there (a weak or COMDAT copy) could be
# the one the linker keeps for every caller, and run AVX2 instructions on a CPU
# without them.  Usage: check_avx2_objects.sh NM "obj1;obj2;..."
nm=$1
status=0
checked=0
old_ifs=$IFS
IFS=';'
for obj in $2; do
  IFS=$old_ifs
  case "$obj" in *_avx2.cpp.o|*_avx2.cpp.obj) ;; *) continue ;; esac
  checked=$((checked + 1))
  # Weak code symbols (W): COMDAT copies of inline functions.
  bad=$("$nm" -C --defined-only "$obj" | awk '$2 == "W" {sub(/^[^ ]+ [^ ]+ /, ""); print}')
  if [ -n "$bad" ]; then
    echo "$obj defines shared code compiled for AVX2 (make it static, or keep it out of the twin):"
    echo "$bad" | sed 's/^/  /'
    status=1
  fi
done
echo "AVX2 objects checked: $checked"
exit $status
