# Exact binary32 arithmetic on every target of the project: no contraction
# to fused multiply-add, and on 32-bit x86 SSE2 instead of x87 (whose excess
# precision changes results).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
     (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"))
    add_compile_options(-msse2 -mfpmath=sse)
  endif()
  set(ZARN_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
elseif(MSVC)
  add_compile_options(/fp:precise)
  set(ZARN_WARNINGS /W4)
endif()
