# Read after CMake's platform and compiler rules (toolchain-wasm32.cmake):
# a SHARED library is linked as a reactor module, NAME.wasm, from code that
# is not position independent (wasm PIC would import its memory base).
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS TRUE)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_LIBRARY_SUFFIX ".wasm")
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILE_OPTIONS_PIC "")
  set(CMAKE_${lang}_COMPILE_OPTIONS_PIE "")
  set(CMAKE_SHARED_LIBRARY_${lang}_FLAGS "")
  set(CMAKE_SHARED_LIBRARY_CREATE_${lang}_FLAGS "-mexec-model=reactor")
  unset(CMAKE_SHARED_LIBRARY_SONAME_${lang}_FLAG)
endforeach()
