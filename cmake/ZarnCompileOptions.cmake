# Exact binary32 arithmetic on every target of the project: no contraction
# to fused multiply-add, and on 32-bit x86 SSE2 instead of x87 (whose excess
# precision changes results). Needs ZARN_ISA (ZarnKernels.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off)
  if(ZARN_ISA STREQUAL "x86" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(-msse2 -mfpmath=sse)
  endif()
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
