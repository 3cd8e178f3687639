# zarn_own_names(<nm> <object or archive> <out var>): the library's own
# names that the file defines with external linkage, strong (not the weak
# copies of inline code): everything in namespace zarn, mangled (functions
# and variables, const members, vtables and type information, local
# statics and their guards), each once. What else is global, the copies of
# inline code and the compiler's helpers (32-bit x86's
# __x86.get_pc_thunk.*), lives in COMDAT groups, which a final link merges
# with a program's own. For cmake/ZarnLocalize.cmake and the test of it.
function(zarn_own_names nm file out)
  execute_process(COMMAND ${nm} -P -g --defined-only ${file}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${nm} failed on ${file}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    # POSIX format: name, type, value, size; upper-case types are global.
    if(line MATCHES "^(_?_Z[A-Z]*N[KVr]*4zarn[^ ]*) [ABCDGIRST]( |$)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
