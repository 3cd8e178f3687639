# 32-bit Windows, the library's home platform: Zarn.dll for a 32-bit host.
# The compiler's default is x87; ZarnCompileOptions.cmake sees that it
# targets i386 and adds SSE2 arithmetic.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
