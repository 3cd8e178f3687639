# Runs the zarn tool once, for ctest:
#   TOOL      the executable
#   ARGS      its arguments, separated by |
#   STDIN     a file fed to standard input (optional)
#   EXPECTED  a file standard output must equal, with exit status 0 and
#             standard error empty or, given STDERR, containing that text; or
#   MESSAGE   text standard error must contain, with exit status STATUS
#             (1, bad input, unless given) and nothing at all on standard output
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" args "${ARGS}")
set(stdin_arg)
if(STDIN)
  set(stdin_arg INPUT_FILE "${STDIN}")
endif()
execute_process(COMMAND "${TOOL}" ${args} ${stdin_arg}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)

if(DEFINED EXPECTED)
  file(READ "${EXPECTED}" want)
  if(NOT rc EQUAL 0 OR (NOT DEFINED STDERR AND NOT err STREQUAL ""))
    message(FATAL_ERROR "exit ${rc}, standard error:\n${err}")
  endif()
  if(DEFINED STDERR)
    string(FIND "${err}" "${STDERR}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "standard error lacks \"${STDERR}\":\n${err}")
    endif()
  endif()
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n${out}")
  endif()
else()
  if(NOT DEFINED STATUS)
    set(STATUS 1)
  endif()
  if(NOT rc EQUAL STATUS)
    message(FATAL_ERROR "exit status ${rc}, not ${STATUS}; standard error:\n${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "output written despite the error:\n${out}")
  endif()
  string(FIND "${err}" "${MESSAGE}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "standard error lacks \"${MESSAGE}\":\n${err}")
  endif()
endif()
