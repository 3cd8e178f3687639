# 32-bit Arm Linux, hard-float (ARMv7, VFP). Only the scalar kernel: ARMv7
# NEON flushes subnormals to zero.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZARN_LINUX_TRIPLE arm-linux-gnueabihf)
set(ZARN_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
