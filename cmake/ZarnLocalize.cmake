# Makes the static archive ARCHIVE one object whose only global definitions
# are the two entry points (and the copies of inline code a C++ compiler
# makes, which a linker merges with a program's own): the library's
# internal functions become local to it, so that a program's function of
# the same name neither replaces one of them nor clashes with it.
#   cmake -DARCHIVE=libzarn.a -DLINKER=ld -DOBJCOPY=objcopy -DNM=nm -DAR=ar
#         [-DSYMBOL_PREFIX=_] [-DENTRY_POINTS=Zarn_Avg_Vel,Zarn_Avg_Acc]
#         -P ZarnLocalize.cmake
# The objects are linked into one (ld -r), the library's own C++ names
# (cmake/ZarnOwnNames.cmake) made local (objcopy), and the archive
# rewritten with that object alone.
# SYMBOL_PREFIX: what the target puts before a C name (32-bit Windows: _).
# ENTRY_POINTS: C functions the archive must define, checked.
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

string(REPLACE "," ";" entry_points "${ENTRY_POINTS}")
list(TRANSFORM entry_points PREPEND "${SYMBOL_PREFIX}")
run(${NM} -P -g --defined-only "${whole}")
set(kept "")
foreach(name IN LISTS entry_points)
  if(run_output MATCHES "(^|\n)${name} T ")
    list(APPEND kept "${name}")
  endif()
endforeach()
if(NOT kept STREQUAL entry_points)
  message(FATAL_ERROR "${ARCHIVE}: found ${kept} of the entry points ${entry_points}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ZarnOwnNames.cmake)
zarn_own_names(${NM} "${whole}" own)
list(JOIN own "\n" local)
file(WRITE "${dir}/${stem}.localize.txt" "${local}")
run(${OBJCOPY} "--localize-symbols=${dir}/${stem}.localize.txt" "${whole}")

file(REMOVE "${ARCHIVE}")
set(member "${dir}/${stem}.o")
file(RENAME "${whole}" "${member}")
run(${AR} rcs "${ARCHIVE}" "${member}")
file(REMOVE "${member}")
