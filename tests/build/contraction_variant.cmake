# The library's suite, and zarn.hpp's, on a library built as a project that
# copies its sources might build it: -O3 -march=native -ffp-contract=fast
# after the project's own flags. The digests and the golden table must hold
# all the same. Run with
# -DCXX=<compiler> -DSOURCE_DIR=<repository> -DBINARY_DIR=<build folder>;
# CMAKE_BUILD_PARALLEL_LEVEL in the environment sets its compilers.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX}
          "-DZARN_EXTRA_ARITHMETIC_FLAGS=-O3;-march=native;-ffp-contract=fast"
          -DZARN_BUILD_TOOLS=OFF -DZARN_BUILD_EXAMPLES=OFF -DZARN_INSTALL=OFF
  RESULT_VARIABLE result)
if(result EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target zarn_indicators_tests zarn_headers_tests
                  RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the contraction variant did not build with ${CXX}")
endif()
foreach(suite IN ITEMS tests/indicators/zarn_indicators_tests tests/headers/zarn_headers_tests)
  execute_process(COMMAND ${BINARY_DIR}/${suite} --gtest_brief=1 RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${suite} fails on the core built by ${CXX} at -ffp-contract=fast")
  endif()
endforeach()
