# IBM Z Linux: big-endian, and a C compiler there evaluates float in double
# (FLT_EVAL_METHOD 1) unless told -fexcess-precision=fast.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZARN_LINUX_TRIPLE s390x-linux-gnu)
set(ZARN_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-gnu.cmake)
