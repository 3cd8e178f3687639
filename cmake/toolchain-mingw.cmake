# Shared by the two Windows toolchains: ZARN_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)

# The win32-thread variant: the posix one makes every binary import
# libwinpthread-1.dll.
set(CMAKE_C_COMPILER ${ZARN_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZARN_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${ZARN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ZARN_MINGW_TRIPLE}-gcc-ar-win32 CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZARN_MINGW_TRIPLE}-gcc-ranlib-win32 CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ZARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Windows machine has no MinGW runtime DLLs: link libgcc and libstdc++
# into every module, the library as well as the test programs.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# The tests' wine prefix: the build tree's own unless ZARN_WINEPREFIX names
# one (the presets share one between the two Windows builds). ZARN_WINE_ARCH
# win64 makes wine create a 64-bit prefix, or say plainly that an existing
# one is a 32-bit installation.
if(NOT ZARN_WINEPREFIX)
  set(ZARN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${ZARN_WINEPREFIX})
if(ZARN_WINE_ARCH)
  list(PREPEND CMAKE_CROSSCOMPILING_EMULATOR env WINEARCH=${ZARN_WINE_ARCH})
endif()
