# Exact binary32 arithmetic on every target of the project: no contraction
# to fused multiply-add, and every float operation evaluated in float (on
# 32-bit x86 SSE2 instead of x87, whose excess precision changes results).
# The sources refuse to compile otherwise; these are the flags that satisfy
# them, decided on what the compiler targets. Needs ZARN_ISA
# (ZarnKernels.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # After a parent project's flags on every command line of this tree
  # (CMAKE_CXX_FLAGS and the parent's compile options come first): its
  # unsafe floating-point flags are undone here as well as by the pragmas of
  # src/series/float_model.h and include/zarn.hpp.
  # The flags come from src/flags.txt, the list every build path reads.
  set(zarn_flags_file ${PROJECT_SOURCE_DIR}/src/flags.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zarn_flags_file})
  file(STRINGS ${zarn_flags_file} zarn_flag_lines REGEX "^[a-z]")
  foreach(line IN LISTS zarn_flag_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields when)
    set(ZARN_FLAGS_${when} ${fields})
  endforeach()
  if(NOT ZARN_FLAGS_all)
    message(FATAL_ERROR "src/flags.txt has no 'all' line")
  endif()
  add_compile_options(${ZARN_FLAGS_all})
  if(ZARN_ISA STREQUAL "x86" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(${ZARN_FLAGS_x86-32})
    string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${ZARN_FLAGS_x86-32}")
  endif()
  include(CheckCXXSourceCompiles)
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

# Sanitizers for every target built here, as -fsanitize takes them.
if(ZARN_SANITIZE)
  add_compile_options(-fsanitize=${ZARN_SANITIZE} -fno-omit-frame-pointer)
  if(ZARN_SANITIZE MATCHES "address|undefined")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  add_link_options(-fsanitize=${ZARN_SANITIZE})
endif()
if(ZARN_FUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZARN_FUZZER needs clang (libFuzzer); use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
