#!/usr/bin/env bash
# The library compiled by hand, as a project vendoring src/ would.
#   vendoring.sh glob <c++ compiler> <repository> <work dir>
#     every .cpp of src/ compiled with one flag set: each kernel with
#     instruction-set flags of its own (AVX2, AVX-512) stops at the
#     library's #error naming them (never the compiler's "target specific
#     option mismatch"); without -DZARN_X86=1 the files
#     stop at one naming it; at -std=c++17 every file names -std=c++20;
#     src/wasm/ defines nothing.
#   vendoring.sh make <c++ compiler> <repository> <work dir> <reference libzarn.so> <data dir>
#     the Makefile of docs/cpp.md builds libzarn.a, which defines globally
#     only the C functions (the two entry points, the engine's) and gives
#     the golden digests and the reference library's bits (flag_check);
#     with the 32-bit x86 cross compiler and qemu-i386, if there, the
#     worked example runs on its build.
set -uo pipefail
mode=$1 cxx=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
status=0
fail() { echo "FAILED: $*"; status=1; }

# Compiles every source of src/ with the flags given; the log in $work/$1.log.
compile_all() {
  local name=$1 f obj
  shift
  : >"$work/$name.log"
  mkdir -p "$work/$name"
  while IFS= read -r f; do
    obj="$work/$name/$(echo "${f#"$src"/src/}" | tr / _).o"
    "$cxx" -std=c++20 -O1 -ffp-contract=off -I"$src/src" -I"$src/include" "$@" -c "$f" -o "$obj" \
      2>>"$work/$name.log" || echo "refused: $f" >>"$work/$name.log"
  done < <(find "$src/src" -name '*.cpp' | sort)
}

if [ "$mode" = glob ]; then
  compile_all one_set -DZARN_X86=1
  # Refused: exactly the x86 files with instruction-set flags of their own,
  # each by an #error naming its flags.
  while read -r path flags; do
    grep -q "refused: .*/$path\$" "$work/one_set.log" || fail "one flag set: $path compiled"
    grep -q -- "#error.*$path.*$flags" "$work/one_set.log" || fail "one flag set: no #error naming $path's $flags"
  done < <(sed -e 's/#.*//' "$src/src/sources.txt" |
           awk '$2 == "x86" { f = ""; for (i = 3; i <= NF; ++i) if ($i ~ /^-m/) f = f (f ? " " : "") $i; if (f) print $1, f }')
  grep -q "target specific option mismatch\|always_inline" "$work/one_set.log" &&
    fail "one flag set: the compiler's own inlining error"
  kernels=$(sed -e 's/#.*//' "$src/src/sources.txt" | awk '$2 == "x86" && / -m/' | wc -l)
  [ "$(grep -c '^refused:' "$work/one_set.log")" = "$kernels" ] || fail "one flag set: other files refused too"
  for obj in "$work"/one_set/wasm_*.o; do
    defined=$(nm --defined-only -g "$obj" 2>&1)
    [ -z "$defined" ] || fail "$(basename "$obj"): src/wasm/ defines, for a native target: $defined"
  done

  compile_all no_define
  grep -q "refused: .*exports.cpp" "$work/no_define.log" && grep -q "#error.*ZARN_X86=1" "$work/no_define.log" ||
    fail "without -DZARN_X86=1: no #error naming it"

  compile_all cxx17 -DZARN_X86=1 -std=c++17
  refused=$(grep -c '^refused:' "$work/cxx17.log")
  named=$(grep -c "#error.*-std=c++20" "$work/cxx17.log")
  [ "$refused" -ge 10 ] && [ "$named" -ge "$refused" ] || fail "at C++17: $refused files refused, $named naming -std=c++20"
  if [ $status != 0 ]; then
    for log in "$work"/*.log; do echo "--- $log"; head -c 3000 "$log"; done
  else
    echo "one flag set, no ZARN_X86 and C++17 each stop at the library's #error naming what to do"
  fi
  exit $status
fi

reference=$5 data=$6
makefile="$work/Makefile"
# The block written to build/vendor/Makefile on the page, as it is.
awk '/^```make file=build\/vendor\/Makefile$/ { on = 1; next } on && /^```/ { exit } on { print }' \
  "$src/docs/cpp.md" >"$makefile"
[ -s "$makefile" ] || { echo "no make file=build/vendor/Makefile block in docs/cpp.md"; exit 1; }
if ! make -f "$makefile" ZARN="$src" OUT="$work/out" CXX="$cxx" -j 4 >"$work/make.log" 2>&1; then
  cat "$work/make.log"; exit 1
fi
# Global: the two entry points and the engine's zarn_* functions; nothing
# of namespace zarn.
globals=$(nm -P -g --defined-only "$work/out/libzarn.a" | awk '$2 ~ /^[A-UX-Z]$/ { print $1 }')
others=$(grep -v -e '^Zarn_Avg_Vel$' -e '^Zarn_Avg_Acc$' -e '^zarn_[a-z0-9_]*$' <<<"$globals" | paste -sd' ')
[ "$(grep -c '^Zarn_Avg_' <<<"$globals")" = 2 ] && [ -z "$others" ] || fail "libzarn.a defines globally: $others"
if ! "$cxx" -std=c++20 -O2 -I"$src/include" "$src/tests/build/flag_check.cpp" "$work/out/libzarn.a" -ldl \
     -o "$work/flag_check" >"$work/link.log" 2>&1; then
  cat "$work/link.log"; exit 1
fi
if [ -f "$data/sp500-2000.csv" ]; then
  "$work/flag_check" "$reference" "$data/sp500-2000.csv" "$src/tests/data/sp500_digests.csv" ||
    fail "the library built by the Makefile gives other bits"
else
  echo "no reference data at $data: the digests are not checked"
fi
if command -v i686-linux-gnu-g++ >/dev/null && command -v qemu-i386 >/dev/null; then
  t=i686-linux-gnu
  if make -f "$makefile" ZARN="$src" OUT="$work/i686" CXX=$t-g++ LD=$t-ld AR=$t-ar NM=$t-nm \
          OBJCOPY=$t-objcopy -j 4 >"$work/make-i686.log" 2>&1 &&
     grep -q -- "-msse2 -mfpmath=sse" "$work/make-i686.log" &&
     $t-gcc -I"$src/include" "$src/tests/package/consumer/consumer.c" "$work/i686/libzarn.a" -lstdc++ -lm \
       -o "$work/consumer-i686" >>"$work/make-i686.log" 2>&1; then
    qemu-i386 -L /usr/$t "$work/consumer-i686" || fail "the 32-bit x86 build's worked example"
  else
    cat "$work/make-i686.log"; fail "the Makefile with the 32-bit x86 cross compiler"
  fi
fi
[ $status = 0 ] && echo "the Makefile of docs/cpp.md builds a libzarn.a with the golden bits"
exit $status
