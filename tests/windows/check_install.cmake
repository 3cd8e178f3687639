# The Windows install as a MinGW or MSVC user links it: zarn.pc names the
# import library that is installed (libZarn.dll.a), and Zarn.lib lies
# beside it. Run with -DBUILD_DIR=<build folder> -DPREFIX=<scratch prefix>
# -DLIBDIR=<lib folder, relative>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
file(STRINGS "${PREFIX}/${LIBDIR}/pkgconfig/zarn.pc" libs REGEX "^Libs:")
if(NOT libs MATCHES "-l([A-Za-z0-9_]+)")
  message(FATAL_ERROR "zarn.pc has no -l in: ${libs}")
endif()
set(name ${CMAKE_MATCH_1})
if(NOT EXISTS "${PREFIX}/${LIBDIR}/lib${name}.dll.a")
  file(GLOB present "${PREFIX}/${LIBDIR}/*")
  message(FATAL_ERROR "zarn.pc says -l${name}, but there is no lib${name}.dll.a: ${present}")
endif()
foreach(f bin/Zarn.dll ${LIBDIR}/Zarn.lib include/zarn.h)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
