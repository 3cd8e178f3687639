# 64-bit Arm Linux; the tests run under qemu-user with Debian's AArch64
# sysroot.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZARN_LINUX_TRIPLE aarch64-linux-gnu)
set(ZARN_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
