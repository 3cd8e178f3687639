#!/usr/bin/env bash
# Nothing compiled for AVX2 reaches the other paths. The library's sources
# are compiled at -O0 (where inline helpers stay out-of-line, as weak
# copies a linker may pick from any object) and linked with the kernel
# files first; then
#  - no object but the AVX2 kernel's has a VEX instruction, and that one
#    defines no symbol with external linkage but its three entry points;
#  - flag_check (the golden digests, many calls against the reference
#    library) runs on a CPU model without AVX: qemu-x86_64 -cpu Nehalem.
# Usage: isa_leak.sh <c++ compiler> <repository> <work dir> <reference libzarn.so> <data dir> <objdump> <qemu-x86_64>
set -uo pipefail
cxx=$1 src=$2 work=$3 reference=$4 data=$5 objdump=$6 qemu=$7
rm -rf "$work" && mkdir -p "$work"
# Kernel files first, the AVX2 one (the file with flags of its own) first
# of all: the order that makes a linker keep its copies of shared helpers.
lines=$(sed -e 's/#.*//' "$src/src/sources.txt" | awk 'NF >= 2 && ($2 == "all" || $2 == "x86")' |
        awk '{ print (NF > 2 ? 0 : $1 ~ /^kernels\// ? 1 : 2), $0 }' | sort -s -k1,1n | cut -d' ' -f2-)
objects=()
status=0
while read -r path group extra; do
  obj="$work/$(echo "$path" | tr / _).o"
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 -O0 $extra -DZARN_X86=1 -I"$src/src" -I"$src/include" -c "$src/src/$path" -o "$obj" || exit 1
  objects+=("$obj")
  if [[ " $extra " == *" -mavx2 "* ]]; then
    # Defined symbols with external linkage: the entry points only.
    others=$(nm -C --defined-only "$obj" | awk '$2 ~ /^[TWVDBRu]$/' | grep -v \
             -e 'avg_slope_pass_avx2(' -e 'avg_slope_smooth_avx2(' -e 'fast_quotient_inputs_avx2(' || true)
    if [ -n "$others" ]; then
      echo "$path defines, with external linkage, code compiled for AVX2:"; echo "$others"; status=1
    fi
  elif "$objdump" -d --no-show-raw-insn "$obj" | grep -qE $'\t''v[a-z0-9]+[[:space:]].*%[xy]mm'; then
    echo "$path has VEX instructions:"
    "$objdump" -d --no-show-raw-insn "$obj" | grep -E $'\t''v[a-z0-9]+[[:space:]].*%[xy]mm' | head -5
    status=1
  fi
done <<<"$lines"
"$cxx" -std=c++20 -O0 -I"$src/include" "$src/tests/build/flag_check.cpp" "${objects[@]}" -ldl -o "$work/flag_check" || exit 1
if [ ! -f "$data/sp500-2000.csv" ]; then
  echo "skipped: no reference data at $data"
  exit $status
fi
if ! "$qemu" -cpu Nehalem "$work/flag_check" "$reference" "$data/sp500-2000.csv" "$src/tests/data/sp500_digests.csv"; then
  echo "the -O0 build with the kernels linked first fails on a CPU without AVX (qemu-x86_64 -cpu Nehalem)"
  status=1
fi
[ $status = 0 ] && echo "no AVX2 code outside the AVX2 kernel; the -O0 build runs without AVX"
exit $status
