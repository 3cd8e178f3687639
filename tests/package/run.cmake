# One step of the package test, run by ctest:
#   STEP=install       installs BUILD_DIR into PREFIX, runs the installed tool
#   STEP=find_package  builds and runs the consumer against PREFIX through
#                      find_package(Zarn), as C++ STANDARD (empty: none set)
#   STEP=standards     compiles zarn.hpp with each of g++ and clang++ found,
#                      as C++17 and C++20 without a warning, and checks that
#                      C++14 stops at its #error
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
  foreach(f include/zarn.h include/zarn.hpp ${LIBDIR}/cmake/Zarn/ZarnConfig.cmake
            ${LIBDIR}/cmake/Zarn/ZarnConfigVersion.cmake ${LIBDIR}/pkgconfig/zarn.pc)
    if(NOT EXISTS "${PREFIX}/${f}")
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
  file(GLOB_RECURSE internals "${PREFIX}/*zarn_core*")
  if(internals)
    message(FATAL_ERROR "internal library installed: ${internals}")
  endif()
  if(TOOL)
    # The installed tool finds the installed library on its own.
    run("${PREFIX}/bin/${TOOL}" --sample)
  endif()
elseif(STEP STREQUAL "find_package")
  build_consumer("${WORK_DIR}/find_package${STANDARD}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                 "-DZARN_EXPECTED_VERSION=${VERSION}" "-DCONSUMER_CXX_STANDARD=${STANDARD}")
elseif(STEP STREQUAL "standards")
  find_program(gxx NAMES g++)
  find_program(clangxx NAMES clang++ clang++-14)
  if(NOT gxx OR NOT clangxx)
    message(FATAL_ERROR "needs g++ and clang++: scripts/install-deps installs them")
  endif()
  foreach(compiler ${gxx} ${clangxx})
    foreach(standard 17 20)
      run(${compiler} -std=c++${standard} -Wall -Wextra -Wpedantic -Werror -fsyntax-only
          "-I${SOURCE_DIR}/include" "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.cpp")
    endforeach()
    execute_process(COMMAND ${compiler} -std=c++14 -fsyntax-only "-I${SOURCE_DIR}/include"
                            "${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.cpp"
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(rc EQUAL 0 OR NOT err MATCHES "zarn.hpp needs C\\+\\+17")
      message(FATAL_ERROR "${compiler} -std=c++14: no #error from zarn.hpp\n${err}")
    endif()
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
