# Every source file of the library, and zarn.hpp, refuses to compile for x87
# arithmetic, with a message naming the flags that fix it; with those flags
# added after the others the same compiler takes them. Run with
# -DCXX=<x86 compiler> -DSOURCE_DIR=<the repository> and, for a compiler
# whose default is SSE arithmetic, -DX87_FLAGS=<what makes it x87> (x86-64:
# -mfpmath=387).
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.cpp")
# The WebAssembly modules' own file is empty for any other target.
list(FILTER sources EXCLUDE REGEX "/src/wasm/")
list(APPEND sources "${SOURCE_DIR}/include/zarn.hpp")
set(includes -I${SOURCE_DIR}/src -I${SOURCE_DIR}/include)
set(expected "-msse2 -mfpmath=sse")
separate_arguments(x87 UNIX_COMMAND "${X87_FLAGS}")

function(compile file result_var output_var)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${includes} -DZARN_X86=1 ${x87} ${ARGN} ${file}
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
  # The other way out, for targets that evaluate float in double, does not
  # help x87 (checked below): an x86 message does not name it.
  string(FIND "${output}" "-fexcess-precision" other)
  if(NOT other EQUAL -1)
    string(APPEND failures "  ${file}: names -fexcess-precision=fast, which x87 arithmetic refuses too\n")
  endif()
endforeach()
compile("${SOURCE_DIR}/src/indicators/exports.cpp" result output -fexcess-precision=fast)
if(result EQUAL 0)
  string(APPEND failures "  -fexcess-precision=fast makes x87 arithmetic acceptable: name it in the x86 messages\n")
endif()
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
message(STATUS "${n} files refuse x87 arithmetic (${CXX} ${X87_FLAGS}) and name ${expected}")
