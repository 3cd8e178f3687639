# Shared by the Linux cross toolchains: ZARN_LINUX_TRIPLE names the target
# (its Debian cross compiler and sysroot), ZARN_QEMU the qemu-user program
# that runs its tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZARN_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZARN_LINUX_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARN_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The loader searches the target's multiarch folder (/lib/<triple>) before
# the sysroot's lib/, and qemu falls back to the host's own folder of that
# name: once Debian's packages of that architecture are installed there
# (libstd-rust-dev:arm64 brings libc6:arm64), a program would load their C
# library with the cross sysroot's loader. LD_LIBRARY_PATH puts the
# sysroot's libraries first.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARN_QEMU} -L /usr/${ZARN_LINUX_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${ZARN_LINUX_TRIPLE}/lib)
