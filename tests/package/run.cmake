# One step of the package test, run by ctest:
#   STEP=install       installs BUILD_DIR into PREFIX, runs the installed tool
#   STEP=find_package  builds and runs the consumer against PREFIX through
#                      find_package(Zarn), as C++ STANDARD (empty: none set)
#   STEP=standards     compiles zarn.hpp with each of g++ and clang++ found,
#                      as C++17 and C++20 without a warning (-Wfloat-equal,
#                      -Wconversion, -Wshadow too), checks that C++14 and
#                      -fno-exceptions stop at their #error, and compiles
#                      zarn.h as C89, C99, C11, C17 and C++98 ... C++20
#   STEP=find_package_lower_case  the same through find_package(zarn)
#   STEP=static        the consumer linked with zarn::zarn_static, needing
#                      no shared libzarn
#   STEP=pkg_config    compiles consumer.c with the flags of zarn.pc, runs it
#   STEP=subdirectory  builds the consumer with Zarn under add_subdirectory
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " line)
    message(FATAL_ERROR "failed (${rc}): ${line}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(build_consumer build_dir)
  file(REMOVE_RECURSE "${build_dir}")
  run(${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${build_dir}" -G "${GENERATOR}"
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_BUILD_TYPE=Release ${ARGN})
  run(${CMAKE_COMMAND} --build "${build_dir}")
  run("${build_dir}/consumer")
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${PREFIX}")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
  foreach(f include/zarn.h include/zarn.hpp ${LIBDIR}/cmake/Zarn/zarn-config.cmake
            ${LIBDIR}/cmake/Zarn/zarn-config-version.cmake ${LIBDIR}/pkgconfig/zarn.pc)
    if(NOT EXISTS "${PREFIX}/${f}")
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
  file(GLOB_RECURSE internals "${PREFIX}/*zarn_core*")
  if(internals)
    message(FATAL_ERROR "internal library installed: ${internals}")
  endif()
  if(TOOL)
    # The installed tool, copied alone elsewhere, runs: it needs no libzarn.
    file(MAKE_DIRECTORY "${WORK_DIR}/tool_alone")
    file(COPY "${PREFIX}/bin/${TOOL}" DESTINATION "${WORK_DIR}/tool_alone")
    run("${WORK_DIR}/tool_alone/${TOOL}" --sample)
  endif()
elseif(STEP STREQUAL "find_package")
  build_consumer("${WORK_DIR}/find_package${STANDARD}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                 "-DZARN_EXPECTED_VERSION=${VERSION}" "-DCONSUMER_CXX_STANDARD=${STANDARD}")
elseif(STEP STREQUAL "find_package_lower_case")
  build_consumer("${WORK_DIR}/find_package_lower_case" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                 "-DZARN_EXPECTED_VERSION=${VERSION}" "-DCONSUMER_PACKAGE_NAME=zarn")
elseif(STEP STREQUAL "static")
  # The static library: the same results, and a program that needs no
  # libzarn beside it.
  build_consumer("${WORK_DIR}/static" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                 "-DZARN_EXPECTED_VERSION=${VERSION}" "-DCONSUMER_LINK=zarn::zarn_static")
  run(${OBJDUMP} -p "${WORK_DIR}/static/consumer")
  if(run_output MATCHES "NEEDED[ \t]+libzarn")
    message(FATAL_ERROR "the consumer of zarn::zarn_static needs a shared libzarn")
  endif()
elseif(STEP STREQUAL "standards")
  find_program(gxx NAMES g++)
  find_program(clangxx NAMES clang++ clang++-14)
  if(NOT gxx OR NOT clangxx)
    message(FATAL_ERROR "needs g++ and clang++: scripts/install-deps installs them")
  endif()
  set(strict -Wall -Wextra -Wpedantic -Wfloat-equal -Wconversion -Wshadow -Werror)
  foreach(compiler ${gxx} ${clangxx})
    foreach(standard 17 20)
      run(${compiler} -std=c++${standard} -Wall -Wextra -Wpedantic -Werror -fsyntax-only
          "-I${SOURCE_DIR}/include" "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.cpp")
      run(${compiler} -std=c++${standard} ${strict} -fsyntax-only
          "-I${SOURCE_DIR}/include" "${CMAKE_CURRENT_LIST_DIR}/consumer/warnings.cpp")
    endforeach()
    # zarn.h alone, as C++ from C++98 on (and as C below).
    foreach(standard 98 11 14 17 20)
      run(${compiler} -x c++ -std=c++${standard} -pedantic-errors -Wall -Wextra -Werror -fsyntax-only
          "-I${SOURCE_DIR}/include" "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.c")
    endforeach()
    # Without exceptions: a clear refusal, or the aborting form on request.
    execute_process(COMMAND ${compiler} -std=c++17 -fno-exceptions -fsyntax-only "-I${SOURCE_DIR}/include"
                            "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.cpp"
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(rc EQUAL 0 OR NOT err MATCHES "define ZARN_NO_EXCEPTIONS")
      message(FATAL_ERROR "${compiler} -fno-exceptions: no #error naming ZARN_NO_EXCEPTIONS\n${err}")
    endif()
    run(${compiler} -std=c++17 -fno-exceptions -DZARN_NO_EXCEPTIONS ${strict} -fsyntax-only
        "-I${SOURCE_DIR}/include" "${CMAKE_CURRENT_LIST_DIR}/consumer/no_exceptions.cpp")
    execute_process(COMMAND ${compiler} -std=c++14 -fsyntax-only "-I${SOURCE_DIR}/include"
                            "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.cpp"
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(rc EQUAL 0 OR NOT err MATCHES "zarn.hpp needs C\\+\\+17")
      message(FATAL_ERROR "${compiler} -std=c++14: no #error from zarn.hpp\n${err}")
    endif()
  endforeach()
  foreach(standard 89 99 11 17)
    run(${C_COMPILER} -std=c${standard} -pedantic-errors -Wall -Wextra -Werror -fsyntax-only
        "-I${SOURCE_DIR}/include" "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.c")
  endforeach()
elseif(STEP STREQUAL "subdirectory")
  build_consumer("${WORK_DIR}/subdirectory" "-DZARN_SOURCE_DIR=${SOURCE_DIR}")
elseif(STEP STREQUAL "pkg_config")
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config not found: scripts/install-deps installs pkgconf")
  endif()
  # Only the installed tree, not the system's own .pc files.
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
  set(ENV{PKG_CONFIG_LIBDIR} "${PREFIX}/${LIBDIR}/pkgconfig")
  run(${PKG_CONFIG} --modversion zarn)
  string(STRIP "${run_output}" version)
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "zarn.pc says version ${version}, built ${VERSION}")
  endif()
  run(${PKG_CONFIG} --cflags --libs zarn)
  separate_arguments(flags UNIX_COMMAND "${run_output}")
  run(${PKG_CONFIG} --variable=libdir zarn)
  string(STRIP "${run_output}" libdir)
  set(exe "${WORK_DIR}/pkg_config/consumer")
  file(MAKE_DIRECTORY "${WORK_DIR}/pkg_config")
  run(${C_COMPILER} "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.c" ${flags} "-Wl,-rpath,${libdir}" -o "${exe}")
  run("${exe}")
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
