# Writes OUTPUT, a C file that defines, as a program's own functions, every
# name of the library's own (cmake/ZarnOwnNames.cmake) that its internal
# archives CORE (a comma list) define with external linkage, but those
# matching SKIP: each one aborts if called.
#   cmake -DNM=nm -DCORE=libzarn_core.a,libzarn_engine_core.a -DOUTPUT=user_names.c
#         -DSKIP=fill_empty -P user_names.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ZarnOwnNames.cmake)
string(REPLACE "," ";" archives "${CORE}")
set(names "")
foreach(archive IN LISTS archives)
  zarn_own_names(${NM} ${archive} more)
  list(APPEND names ${more})
endforeach()
list(REMOVE_DUPLICATES names)
set(code "/* Made by tests/indicators/user_names.cmake from ${archives}. */\n#include <stdlib.h>\n")
set(n 0)
foreach(name IN LISTS names)
  if(name MATCHES "${SKIP}")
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
