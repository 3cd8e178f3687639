# Makes the static archive ARCHIVE one object whose only global definitions
# are the two entry points (and the copies of inline code a C++ compiler
# makes, which a linker merges with a program's own): the library's
# internal functions become local to it, so that a program's function of
# the same name neither replaces one of them nor clashes with it.
#   cmake -DARCHIVE=libzarn.a -DLINKER=ld -DOBJCOPY=objcopy -DNM=nm -DAR=ar
#         [-DSYMBOL_PREFIX=_] -P ZarnLocalize.cmake
# The objects are linked into one (ld -r), every other global definition
# made local (objcopy), and the archive rewritten with that object alone.
# SYMBOL_PREFIX: what the target puts before a C name (32-bit Windows: _).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " line)
    message(FATAL_ERROR "failed (${rc}): ${line}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

get_filename_component(dir "${ARCHIVE}" DIRECTORY)
get_filename_component(stem "${ARCHIVE}" NAME_WE)
set(whole "${dir}/${stem}.localize.o")
run(${LINKER} -r -o "${whole}" --whole-archive "${ARCHIVE}" --no-whole-archive)

set(exports "${SYMBOL_PREFIX}Zarn_Avg_Vel" "${SYMBOL_PREFIX}Zarn_Avg_Acc")
# The library's own names: everything in namespace zarn, mangled (its
# functions and variables, const members, vtables and type information,
# local statics and their guards). What else is global, the copies of
# inline code and the compiler's helpers (32-bit x86's
# __x86.get_pc_thunk.*), lives in COMDAT groups, which the final link
# merges with a program's own: made local, a copy the link discards would
# leave the library's references to it dangling.
set(ZARN_OWN_NAME "^_?_Z[A-Z]*N[KVr]*4zarn")
# POSIX format: name, type, value, size; upper-case types are global.
run(${NM} -P -g --defined-only "${whole}")
string(REPLACE "\n" ";" lines "${run_output}")
set(local "")
set(kept "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ ]+) ([A-Za-z])")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(type "${CMAKE_MATCH_2}")
  if(name IN_LIST exports)
    list(APPEND kept "${name}")
  elseif(name MATCHES "${ZARN_OWN_NAME}" AND NOT type MATCHES "^[VWvw]$")
    string(APPEND local "${name}\n")
  endif()
endforeach()
list(LENGTH kept n)
if(NOT n EQUAL 2)
  message(FATAL_ERROR "${ARCHIVE}: found ${kept} of the entry points ${exports}")
endif()
file(WRITE "${dir}/${stem}.localize.txt" "${local}")
run(${OBJCOPY} "--localize-symbols=${dir}/${stem}.localize.txt" "${whole}")

file(REMOVE "${ARCHIVE}")
set(member "${dir}/zarn.o")
file(RENAME "${whole}" "${member}")
run(${AR} rcs "${ARCHIVE}" "${member}")
file(REMOVE "${member}")
