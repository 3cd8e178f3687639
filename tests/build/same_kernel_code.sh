#!/usr/bin/env bash
# Whether a binding's native module carries the kernels compiled as the
# CMake build compiles them: the count of each class of instruction that
# shows how GCC unrolled the look-back sums (the fused multiply-adds of the
# fast quotient, and the AVX2 divisions) is the same as in the reference
# library. A build path that compiles the kernels at another level (-O2
# unrolls less) differs. x86-64 only; elsewhere it says so and passes.
# Usage: same_kernel_code.sh <reference: libzarn_engine.so> <module>...
set -euo pipefail
reference=$1
shift
[ "$(uname -m)" = x86_64 ] || { echo "skipped: not x86-64"; exit 0; }
counts() {
  objdump -d --no-show-raw-insn "$1" | awk '
    /\tvfmadd/ { fma++ } /\tvdivps/ { div++ } /\tvmulps/ { mul++ }
    END { printf "%d vfmadd, %d vdivps, %d vmulps\n", fma, div, mul }'
}
want=$(counts "$reference")
status=0
for module in "$@"; do
  got=$(counts "$module")
  if [ "$got" = "$want" ]; then
    echo "$module: the kernels as CMake builds them ($got)"
  else
    echo "$module: $got, where the reference $reference has $want: its kernels are not compiled as CMake compiles them"
    status=1
  fi
done
exit $status
