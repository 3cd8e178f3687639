# Which slope-pass kernels this target gets, and the flags of the one
# translation unit per instruction set that needs them.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#if !(defined(__x86_64__) || defined(__i386__))
#error not x86
#endif
int main() { return 0; }" ZARN_TARGET_X86)

set(ZARN_AVX2_FLAGS "")
if(ZARN_TARGET_X86 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(ZARN_AVX2_FLAGS -mavx2 -mfma)
  if(WIN32)
    # GCC for Windows does not realign the stack to 32 bytes (GCC bug 54412):
    # make every ymm spill and reload an unaligned move.
    list(APPEND ZARN_AVX2_FLAGS -Wa,-muse-unaligned-vector-move)
  endif()
endif()
