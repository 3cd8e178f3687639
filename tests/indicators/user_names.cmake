# Writes OUTPUT, a C file that defines, as a program's own functions, every
# name of namespace zarn the library's internal archive CORE defines with
# external linkage (as NM lists it) but those matching SKIP: each one
# aborts if called.
#   cmake -DNM=nm -DCORE=libzarn_core.a -DOUTPUT=user_names.c -DSKIP=fill_empty -P user_names.cmake
execute_process(COMMAND ${NM} -P -g --defined-only ${CORE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${CORE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(code "/* Made by tests/indicators/user_names.cmake from ${CORE}. */\n#include <stdlib.h>\n")
set(n 0)
foreach(line IN LISTS lines)
  # Strong definitions only: name, then an upper-case type other than V or W.
  if(NOT line MATCHES "^([^ ]+) ([A-UX-Z]) ")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # The library's own names, in namespace zarn (as cmake/ZarnLocalize.cmake
  # takes them); not the compiler's helpers.
  if(NOT name MATCHES "^_?_Z[A-Z]*N[KVr]*4zarn" OR name MATCHES "${SKIP}")
    continue()
  endif()
  string(APPEND code "void zarn_user_${n}(void) __asm__(\"${name}\");\n"
                     "void zarn_user_${n}(void) { abort(); }\n")
  math(EXPR n "${n} + 1")
endforeach()
if(n LESS 10)
  message(FATAL_ERROR "${CORE}: only ${n} internal names found")
endif()
file(WRITE ${OUTPUT}.tmp "${code}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
