# The target's instruction set, detected here once: ZARN_ISA is x86 (32 or
# 64 bit), aarch64, wasm32 or generic. It picks the kernel sources (src/) and the
# tests' sweeps, and reaches the code as ZARN_ISA_DEFINITIONS. The flags of
# the kernel files that need their own are in src/sources.txt.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#if !(defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86))
#error not x86
#endif
int main() { return 0; }" ZARN_TARGET_X86)
check_cxx_source_compiles("
#if !(defined(__aarch64__) || defined(_M_ARM64))
#error not aarch64
#endif
int main() { return 0; }" ZARN_TARGET_AARCH64)
check_cxx_source_compiles("
#if !defined(__wasm32__)
#error not wasm32
#endif
int main() { return 0; }" ZARN_TARGET_WASM32)

if(ZARN_TARGET_X86)
  set(ZARN_ISA x86)
  set(ZARN_ISA_DEFINITIONS ZARN_X86=1)
elseif(ZARN_TARGET_AARCH64)
  set(ZARN_ISA aarch64)
  set(ZARN_ISA_DEFINITIONS ZARN_AARCH64=1)
elseif(ZARN_TARGET_WASM32)
  set(ZARN_ISA wasm32)
  set(ZARN_ISA_DEFINITIONS ZARN_WASM32=1)
else()
  set(ZARN_ISA generic)
  set(ZARN_ISA_DEFINITIONS "")
endif()
message(STATUS "Zarn kernels for: ${ZARN_ISA}")
