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
foreach(step install pkg_config subdirectory standards)
  add_test(NAME package.${step}
           COMMAND ${CMAKE_COMMAND} -DSTEP=${step} ${package_args}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/package/run.cmake)
endforeach()
# No standard set (zarn::zarn's cxx_std_17 decides), then C++17 and C++20.
foreach(standard "" 17 20)
  add_test(NAME package.find_package${standard}
           COMMAND ${CMAKE_COMMAND} -DSTEP=find_package -DSTANDARD=${standard} ${package_args}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/package/run.cmake)
  list(APPEND find_package_tests package.find_package${standard})
endforeach()
set_tests_properties(package.install PROPERTIES FIXTURES_SETUP zarn_installed)
# The consumers are plain builds, which cannot load a library built with a
# sanitizer: the sanitizer presets leave out tests labelled unsanitized.
set_tests_properties(${find_package_tests} package.pkg_config PROPERTIES
                     FIXTURES_REQUIRED zarn_installed LABELS unsanitized)
