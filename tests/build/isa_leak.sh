#!/usr/bin/env bash
# Nothing compiled for AVX2 or AVX-512 reaches the other paths. The library's
# sources are compiled at -O0 (where inline helpers stay out-of-line, as
# weak copies a linker may pick from any object) and linked with the kernel
# files first, the AVX-512 one first of all; then
#  - no object but the AVX2 and AVX-512 kernels' has a VEX or EVEX
#    instruction, the AVX2 kernel's none of EVEX (no zmm, no opmask, no
#    register above 15), and each of the two defines no symbol with external
#    linkage but its three entry points;
#  - flag_check (the golden digests, many calls against the reference
#    library) runs on a CPU model without AVX, qemu-x86_64 -cpu Nehalem, and
#    on two with AVX2 and without AVX-512 (qemu's emulation has none):
#    Haswell, and Skylake-Server, whose AVX-512 qemu leaves out.
# Usage: isa_leak.sh <c++ compiler> <repository> <work dir> <reference libzarn.so> <data dir> <objdump> <qemu-x86_64>
set -uo pipefail
cxx=$1 src=$2 work=$3 reference=$4 data=$5 objdump=$6 qemu=$7
rm -rf "$work" && mkdir -p "$work"
# The order that makes a linker keep the widest copies of shared helpers:
# files with AVX-512 flags, then the other files with flags of their own,
# the other kernel files, the rest.
lines=$(sed -e 's/#.*//' "$src/src/sources.txt" | awk 'NF >= 2 && ($2 == "all" || $2 == "x86")' |
        awk '{ print ($0 ~ / -mavx512/ ? 0 : NF > 2 ? 1 : $1 ~ /^kernels\// ? 2 : 3), $0 }' |
        sort -s -k1,1n | cut -d' ' -f2-)
vector=$'\t''(v[a-z0-9]+[[:space:]].*%[xyz]mm|k[a-z0-9]+[[:space:]].*%k[0-7])'
evex=$'%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])'
objects=()
status=0
while read -r path group extra; do
  obj="$work/$(echo "$path" | tr / _).o"
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 -O0 $extra -DZARN_X86=1 -I"$src/src" -I"$src/include" -c "$src/src/$path" -o "$obj" || exit 1
  objects+=("$obj")
  code=$("$objdump" -d --no-show-raw-insn "$obj")
  if [[ " $extra " == *" -mavx"* ]]; then
    isa=$(basename "$path" .cpp)
    isa=${isa#avg_slope_}
    # Defined symbols with external linkage: the entry points only.
    others=$(nm -C --defined-only "$obj" | awk '$2 ~ /^[TWVDBRu]$/' | grep -v \
             -e "avg_slope_pass_$isa(" -e "avg_slope_smooth_$isa(" -e "fast_quotient_inputs_$isa(" || true)
    if [ -n "$others" ]; then
      echo "$path defines, with external linkage, code compiled for $isa:"; echo "$others"; status=1
    fi
    if [[ " $extra " != *" -mavx512"* ]] && grep -E $'\t' <<<"$code" | grep -qE "$evex"; then
      echo "$path, built without AVX-512, has EVEX instructions:"
      grep -E $'\t' <<<"$code" | grep -E "$evex" | head -5
      status=1
    fi
  elif grep -qE "$vector" <<<"$code"; then
    echo "$path has VEX or EVEX instructions:"
    grep -E "$vector" <<<"$code" | head -5
    status=1
  fi
done <<<"$lines"
"$cxx" -std=c++20 -O0 -I"$src/include" "$src/tests/build/flag_check.cpp" "${objects[@]}" -ldl -o "$work/flag_check" || exit 1
if [ ! -f "$data/sp500-2000.csv" ]; then
  echo "skipped: no reference data at $data"
  exit $status
fi
for model in Nehalem Haswell Skylake-Server; do
  if ! "$qemu" -cpu "$model" "$work/flag_check" "$reference" "$data/sp500-2000.csv" "$src/tests/data/sp500_digests.csv"; then
    echo "the -O0 build with the kernels linked first fails on qemu-x86_64 -cpu $model"
    status=1
  fi
done
[ $status = 0 ] && echo "no AVX2 or AVX-512 code outside its kernel; the -O0 build runs without AVX and without AVX-512"
exit $status
