# 32-bit x86 Linux. The compiler's default is x87 arithmetic; the build
# adds -msse2 -mfpmath=sse because the compiler says it targets i386, not
# because of the processor named here.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARN_LINUX_TRIPLE i686-linux-gnu)
set(ZARN_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
