# Exact binary32 arithmetic on every target of the project: no contraction
# to fused multiply-add, and every float operation evaluated in float. The
# sources refuse to compile otherwise; these are the flags that satisfy them.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off)
  include(CheckCXXSourceCompiles)
  # Asked of the compiler, not of CMAKE_SYSTEM_PROCESSOR: a 32-bit x86
  # compiler defaults to x87, whose excess precision changes results.
  check_cxx_source_compiles("
#if !defined(__i386__)
#error not 32-bit x86
#endif
int main() { return 0; }" ZARN_TARGET_I386)
  if(ZARN_TARGET_I386)
    add_compile_options(-msse2 -mfpmath=sse)
    set(CMAKE_REQUIRED_FLAGS "-msse2 -mfpmath=sse")
  endif()
  set(zarn_eval_method_probe "
#include <cfloat>
#if FLT_EVAL_METHOD != 0
#error float is evaluated in a wider type
#endif
int main() { return 0; }")
  check_cxx_source_compiles("${zarn_eval_method_probe}" ZARN_FLOAT_EVALUATED_IN_FLOAT)
  if(NOT ZARN_FLOAT_EVALUATED_IN_FLOAT)
    # A standard excess-precision mode (s390x with GCC 13 on) evaluates in double.
    string(APPEND CMAKE_REQUIRED_FLAGS " -fexcess-precision=fast")
    check_cxx_source_compiles("${zarn_eval_method_probe}" ZARN_FLOAT_EVALUATED_WITH_FAST_EXCESS)
    if(ZARN_FLOAT_EVALUATED_WITH_FAST_EXCESS)
      add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fexcess-precision=fast>)
    endif()
  endif()
  unset(CMAKE_REQUIRED_FLAGS)
  set(ZARN_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
elseif(MSVC)
  add_compile_options(/fp:precise)
  set(ZARN_WARNINGS /W4)
endif()
