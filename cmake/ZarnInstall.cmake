# Installs the library (shared and static), the engine, the headers, the
# CMake package (zarn::zarn, zarn::zarn_static, zarn::engine, zarn::cxx,
# with a version file) and
# zarn.pc. The internal zarn_core is in the libraries, so nothing of it is
# installed. The package files are named zarn-config*.cmake, which
# find_package(Zarn) and find_package(zarn) both find.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZARN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Zarn" CACHE STRING
    "Where ZarnConfig.cmake goes, relative to the prefix")

set(zarn_installed zarn zarn_engine zarn_cxx)
if(ZARN_SHARED)
  list(APPEND zarn_installed zarn_static zarn_engine_static)
endif()
install(TARGETS ${zarn_installed} EXPORT ZarnTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/zarn.h include/zarn.hpp include/zarn_engine.h include/zarn_fenv.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(ZARN_MSVC_IMPORT_LIBRARY)
  # Beside MinGW's libZarn.dll.a: the import library for MSVC's linkers.
  install(FILES ${ZARN_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT ZarnTargets NAMESPACE zarn:: DESTINATION ${ZARN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/ZarnConfig.cmake.in
  "${PROJECT_BINARY_DIR}/zarn-config.cmake"
  INSTALL_DESTINATION ${ZARN_INSTALL_CMAKEDIR})
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zarn-config-version.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zarn-config.cmake"
              "${PROJECT_BINARY_DIR}/zarn-config-version.cmake"
        DESTINATION ${ZARN_INSTALL_CMAKEDIR})

# The prefix is found from where zarn.pc lies, so the file stays right for
# `cmake --install --prefix` and for a moved tree.
set(ZARN_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${ZARN_PC_DIR}")
  set(ZARN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZARN_PC_UP "/root/${ZARN_PC_DIR}" "/root")
  string(REGEX REPLACE "/$" "" ZARN_PC_UP "${ZARN_PC_UP}")
  set(ZARN_PC_PREFIX "\${pcfiledir}/${ZARN_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZARN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZARN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# The name -l takes: MinGW's import library of Zarn.dll is libZarn.dll.a.
get_target_property(ZARN_PC_LIBNAME zarn OUTPUT_NAME)
if(NOT ZARN_PC_LIBNAME)
  set(ZARN_PC_LIBNAME zarn)
endif()
# The engine, which zarn.hpp calls: zarn_engine (MinGW: libzarn_engine.dll.a).
set(ZARN_PC_ENGINE_LIBNAME zarn_engine)
# What a static link of libzarn.a needs besides: the C++ runtime.
set(ZARN_PC_LIBS_PRIVATE "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT MSVC)
  set(ZARN_PC_LIBS_PRIVATE "-lstdc++ -lm")
endif()
configure_file(cmake/zarn.pc.in "${PROJECT_BINARY_DIR}/zarn.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/zarn.pc" DESTINATION ${ZARN_PC_DIR})
