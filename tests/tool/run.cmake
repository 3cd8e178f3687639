# Runs the zarn tool once, for ctest:
#   TOOL      the executable
#   ARGS      its arguments, separated by |
#   STDIN     a file fed to standard input (optional)
#   EXPECTED  a file standard output must equal, with exit status 0 and
#             nothing on standard error; or
#   MESSAGE   text standard error must contain, with a non-zero exit status
#             and nothing at all on standard output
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
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "exit ${rc}, standard error:\n${err}")
  endif()
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n${out}")
  endif()
else()
  if(rc EQUAL 0)
    message(FATAL_ERROR "exit status 0 for bad input; standard output:\n${out}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "output written despite the error:\n${out}")
  endif()
  string(FIND "${err}" "${MESSAGE}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "standard error lacks \"${MESSAGE}\":\n${err}")
  endif()
endif()
