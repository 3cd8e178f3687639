# Every source file of the library, and zarn.hpp, refuses to compile for x87
# arithmetic, with a message naming the flags that fix it; with those flags
# the same compiler takes them. Run with -DCXX=<32-bit x86 compiler>
# -DSOURCE_DIR=<the repository>.
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.cpp")
list(APPEND sources "${SOURCE_DIR}/include/zarn.hpp")
set(includes -I${SOURCE_DIR}/src -I${SOURCE_DIR}/include)
set(expected "-msse2 -mfpmath=sse")

function(compile file result_var output_var)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${includes} ${ARGN} ${file}
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(file IN LISTS sources)
  compile(${file} result output)
  string(FIND "${output}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "  ${file}: compiled for x87 without saying ${expected}\n")
  endif()
endforeach()
foreach(file IN ITEMS "${SOURCE_DIR}/src/indicators/exports.cpp" "${SOURCE_DIR}/include/zarn.hpp")
  compile(${file} result output -msse2 -mfpmath=sse)
  if(NOT result EQUAL 0)
    string(APPEND failures "  ${file}: fails with ${expected} too:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "The float guard did not hold:\n${failures}")
endif()
list(LENGTH sources n)
message(STATUS "${n} files refuse x87 arithmetic and name ${expected}")
