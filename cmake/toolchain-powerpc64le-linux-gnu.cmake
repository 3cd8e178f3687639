# 64-bit little-endian POWER Linux.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(ZARN_LINUX_TRIPLE powerpc64le-linux-gnu)
set(ZARN_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
