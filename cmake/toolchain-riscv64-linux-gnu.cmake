# 64-bit RISC-V Linux, whose arithmetic makes only the canonical NaN.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(ZARN_LINUX_TRIPLE riscv64-linux-gnu)
set(ZARN_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
