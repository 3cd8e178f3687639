# The installed package, used by a tiny consumer through find_package and
# through pkg-config, and the source tree used through add_subdirectory.
# The consumers are built for and run on the build machine.
if(NOT ZARN_INSTALL OR WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(ZARN_PKG_CONFIG NAMES pkgconf pkg-config)
set(package_dir "${CMAKE_CURRENT_BINARY_DIR}/package")
set(package_args
  -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DPREFIX=${package_dir}/prefix -DWORK_DIR=${package_dir} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
  -DVERSION=${PROJECT_VERSION} -DGENERATOR=${CMAKE_GENERATOR}
  -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
  -DPKG_CONFIG=${ZARN_PKG_CONFIG} -DTOOL=$<$<TARGET_EXISTS:zarn_cli>:zarn>)
foreach(step install find_package pkg_config subdirectory)
  add_test(NAME package.${step}
           COMMAND ${CMAKE_COMMAND} -DSTEP=${step} ${package_args}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/package/run.cmake)
endforeach()
set_tests_properties(package.install PROPERTIES FIXTURES_SETUP zarn_installed)
# The consumers are plain builds, which cannot load a library built with a
# sanitizer: the sanitizer presets leave out tests labelled unsanitized.
set_tests_properties(package.find_package package.pkg_config PROPERTIES
                     FIXTURES_REQUIRED zarn_installed LABELS unsanitized)
