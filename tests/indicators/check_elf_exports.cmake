# The shared library's dynamic symbol table defines exactly the two entry
# points.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" entries "${listing}")
set(names "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${entry}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL "Zarn_Avg_Acc;Zarn_Avg_Vel")
  message(FATAL_ERROR "exported: ${names}; expected exactly Zarn_Avg_Acc and Zarn_Avg_Vel")
endif()
message(STATUS "exports: ${names}")
