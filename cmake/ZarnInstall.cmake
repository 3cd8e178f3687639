# Installs the library, both headers, the tool, the CMake package (zarn::zarn
# with a version file) and zarn.pc. The internal zarn_core is linked into the
# shared library at build time only, so nothing of it is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZARN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Zarn" CACHE STRING
    "Where ZarnConfig.cmake goes, relative to the prefix")

install(TARGETS zarn EXPORT ZarnTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/zarn.h include/zarn.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT ZarnTargets NAMESPACE zarn:: DESTINATION ${ZARN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/ZarnConfig.cmake.in
  "${PROJECT_BINARY_DIR}/ZarnConfig.cmake"
  INSTALL_DESTINATION ${ZARN_INSTALL_CMAKEDIR})
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/ZarnConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/ZarnConfig.cmake"
              "${PROJECT_BINARY_DIR}/ZarnConfigVersion.cmake"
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
configure_file(cmake/zarn.pc.in "${PROJECT_BINARY_DIR}/zarn.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/zarn.pc" DESTINATION ${ZARN_PC_DIR})
