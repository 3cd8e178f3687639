# The target's instruction set, detected here once: ZARN_ISA is x86 (32 or
# 64 bit), aarch64 or generic. It picks the kernel sources (src/) and the
# tests' sweeps, and reaches the code as ZARN_ISA_DEFINITIONS. The flags of
# the one translation unit per instruction set that needs them are here too.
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

if(ZARN_TARGET_X86)
  set(ZARN_ISA x86)
  set(ZARN_ISA_DEFINITIONS ZARN_X86=1)
elseif(ZARN_TARGET_AARCH64)
  set(ZARN_ISA aarch64)
  set(ZARN_ISA_DEFINITIONS ZARN_AARCH64=1)
else()
  set(ZARN_ISA generic)
  set(ZARN_ISA_DEFINITIONS "")
endif()
message(STATUS "Zarn kernels for: ${ZARN_ISA}")

set(ZARN_AVX2_FLAGS "")
if(ZARN_ISA STREQUAL "x86" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(ZARN_AVX2_FLAGS -mavx2 -mfma)
  if(WIN32)
    # GCC for Windows does not realign the stack to 32 bytes (GCC bug 54412):
    # make every ymm spill and reload an unaligned move.
    list(APPEND ZARN_AVX2_FLAGS -Wa,-muse-unaligned-vector-move)
  endif()
endif()
