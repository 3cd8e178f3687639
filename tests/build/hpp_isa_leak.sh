#!/usr/bin/env bash
# zarn.hpp in a program whose files are compiled for different instruction
# sets: an AVX2 file (-mavx2 -mfma) and a plain one both use zarn::vel_stream,
# the AVX2 object first on the link line, the plain path taken. The header's
# functions of the two files must be different symbols (its inline
# namespace), so the program runs on a CPU without AVX: qemu-x86_64 -cpu
# Nehalem, with g++ and clang++, at -O0 and -O2.
# Usage: hpp_isa_leak.sh <repository> <work dir> <libzarn.so> <libzarn_engine.so> <qemu-x86_64> <compiler>...
set -uo pipefail
src=$1 work=$2 lib=$3 engine=$4 qemu=$5
shift 5
rm -rf "$work" && mkdir -p "$work"
status=0
for cxx in "$@"; do
  command -v "$cxx" >/dev/null || { echo "skipped $cxx: not installed"; continue; }
  for opt in -O0 -O2; do
    dir="$work/$(basename "$cxx")$opt"
    mkdir -p "$dir"
    "$cxx" -std=c++17 $opt -mavx2 -mfma -I"$src/include" -c "$src/tests/build/hpp_isa/fast_path.cpp" -o "$dir/fast.o" &&
    "$cxx" -std=c++17 $opt -I"$src/include" -c "$src/tests/build/hpp_isa/main.cpp" -o "$dir/main.o" &&
    "$cxx" -o "$dir/program" "$dir/fast.o" "$dir/main.o" "$engine" "$lib" \
        -Wl,-rpath,"$(dirname "$engine")" || { echo "$cxx $opt: did not build"; status=1; continue; }
    if ! "$qemu" -cpu Nehalem "$dir/program"; then
      echo "$cxx $opt: the plain path fails on a CPU without AVX (qemu-x86_64 -cpu Nehalem)"
      status=1
    fi
  done
done
[ $status = 0 ] && echo "zarn.hpp's AVX2 copies stay with the AVX2 file"
exit $status
