# Runs GENERATOR and compares its output with TABLE.
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE streams.csv.made RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files streams.csv.made ${TABLE} RESULT_VARIABLE differ)
file(REMOVE streams.csv.made)
if(differ)
  message(FATAL_ERROR "${TABLE} is not what the generator makes from the batch functions: "
                      "the table and the batch disagree (never edit the table by hand)")
endif()
