# Builds that must keep the bits or refuse to happen: the library's sources
# compiled for x87, and compiled with contraction allowed. Native Linux
# builds only, where this machine's compilers are the ones to try.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR ZARN_SANITIZE
   OR ZARN_EXTRA_ARITHMETIC_FLAGS)
  return()
endif()

# A test that says why it skipped when its compiler is missing.
function(zarn_compiler_test name compiler)
  find_program(ZARN_${name}_CXX NAMES ${compiler})
  if(ZARN_${name}_CXX)
    add_test(NAME build.${name} COMMAND ${CMAKE_COMMAND} -DCXX=${ZARN_${name}_CXX} ${ARGN})
  else()
    add_test(NAME build.${name} COMMAND ${CMAKE_COMMAND} -E echo
             "skipped: ${compiler} is missing; install it with scripts/install-deps")
    set_tests_properties(build.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
  endif()
endfunction()

zarn_compiler_test(x87_refused i686-linux-gnu-g++
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/float_guard.cmake)

foreach(variant IN ITEMS "gcc;g++" "clang;clang++-14")
  list(GET variant 0 name)
  list(GET variant 1 compiler)
  string(PREPEND name contraction_immune_)
  zarn_compiler_test(${name} ${compiler}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${CMAKE_BINARY_DIR}/variants/${name}
    -P ${CMAKE_CURRENT_LIST_DIR}/contraction_variant.cmake)
  set_tests_properties(build.${name} PROPERTIES TIMEOUT 1200)
endforeach()
