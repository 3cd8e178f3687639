# 32-bit Windows, the library's home platform: Zarn.dll for a 32-bit host.
# CMAKE_SYSTEM_PROCESSOR i686 is what selects SSE2 arithmetic in
# ZarnCompileOptions.cmake (the compiler's default is x87).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
