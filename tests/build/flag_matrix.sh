#!/usr/bin/env bash
# The library's sources and a zarn.hpp consumer compiled as a project with
# unsafe floating-point flags would compile them: each flag set must give the
# golden bits or refuse to compile with a message naming one of its flags.
# Per set, the sources of src/sources.txt are compiled with only that
# project's flags (no -ffp-contract=off, nothing of the project's CMake) and
# linked into flag_check; header_check.cpp is compiled with them and linked
# against the reference library. The sets run side by side.
# Usage: flag_matrix.sh <c++ compiler> <repository> <work dir> <reference libzarn.so> <data dir> <isa>
set -uo pipefail
cxx=$1 src=$2 work=$3 reference=$4 data=$5 isa=$6
sets=(
  "-O2 -ffast-math"
  "-Ofast"
  "-O2 -funsafe-math-optimizations"
  "-O2 -ffinite-math-only"
  "-O2 -fno-signed-zeros"
  "-O2 -freciprocal-math"
  "-O2 -fassociative-math -fno-signed-zeros -fno-trapping-math"
)
case $isa in
  x86) defines=-DZARN_X86=1 ;; aarch64) defines=-DZARN_AARCH64=1 ;; *) defines= ;;
esac
if [ ! -f "$data/sp500-2000.csv" ]; then
  echo "skipped: no reference data at $data"
  exit 0
fi
rm -rf "$work" && mkdir -p "$work"
lines=$(sed -e 's/#.*//' "$src/src/sources.txt" | awk -v isa="$isa" 'NF >= 2 && ($2 == "all" || $2 == isa)')

# The checker itself, with the project's safe flags, once.
if ! "$cxx" -std=c++20 -O2 -ffp-contract=off -I"$src/include" -c "$src/tests/build/flag_check.cpp" \
     -o "$work/flag_check.o" 2>"$work/flag_check.log"; then
  cat "$work/flag_check.log"; exit 1
fi

# Did a failed compile refuse, naming a flag of the set?
refused() {
  local log=$1 flags=$2 f
  grep -q "#error" "$log" || return 1
  for f in $flags; do
    case $f in -O2) continue ;; esac
    grep -qF -- "${f#-f}" "$log" && return 0
  done
  return 1
}

run_set() {
  local i=$1 flags=$2 dir="$work/set$1" objects=() path group extra status lib header
  mkdir -p "$dir"
  lib="golden"
  while read -r path group extra; do
    local obj="$dir/$(echo "$path" | tr / _).o"
    # shellcheck disable=SC2086
    if ! "$cxx" -std=c++20 $flags $extra $defines -I"$src/src" -I"$src/include" -c "$src/src/$path" \
         -o "$obj" 2>>"$dir/library.log"; then
      if refused "$dir/library.log" "$flags"; then lib="refused"; else lib="FAILED to compile $path"; fi
      break
    fi
    objects+=("$obj")
  done <<<"$lines"
  if [ "$lib" = golden ]; then
    if ! "$cxx" -o "$dir/flag_check" "$work/flag_check.o" "${objects[@]}" -ldl 2>>"$dir/library.log"; then
      lib="FAILED to link"
    elif ! "$dir/flag_check" "$reference" "$data/sp500-2000.csv" "$src/tests/data/sp500_digests.csv" \
           >>"$dir/library.log" 2>&1; then
      lib="FAILED: other bits"
    fi
  fi
  header="golden"
  # shellcheck disable=SC2086
  if ! "$cxx" -std=c++17 $flags -Wall -Wextra -Wpedantic -Wfloat-equal -I"$src/include" \
       "$src/tests/build/header_check.cpp" -o "$dir/header_check" "$reference" \
       "$(dirname "$reference")/libzarn_engine.so" \
       -Wl,-rpath,"$(dirname "$reference")" 2>"$dir/header.log"; then
    if refused "$dir/header.log" "$flags"; then header="refused"; else header="FAILED to compile"; fi
  elif [ -s "$dir/header.log" ]; then
    header="FAILED: warnings"
  elif ! "$dir/header_check" >>"$dir/header.log" 2>&1; then
    header="FAILED: other bits"
  fi
  echo "$cxx $flags: library $lib, zarn.hpp $header" >"$dir/result"
  [[ $lib != FAILED* && $header != FAILED* ]]
}

pids=()
for i in "${!sets[@]}"; do
  run_set "$i" "${sets[$i]}" &
  pids+=($!)
done
status=0
for i in "${!sets[@]}"; do
  wait "${pids[$i]}" || status=1
done
for i in "${!sets[@]}"; do
  cat "$work/set$i/result"
  if grep -q FAILED "$work/set$i/result"; then
    sed 's/^/    /' "$work/set$i/library.log" "$work/set$i/header.log" 2>/dev/null | head -40
  fi
done
exit $status
