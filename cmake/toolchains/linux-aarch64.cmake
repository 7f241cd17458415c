# 64-bit Arm Linux, run under qemu-user with Debian's cross C library.
set(ZEL_LINUX_TRIPLET aarch64-linux-gnu)
set(ZEL_LINUX_EMULATOR qemu-aarch64 -L /usr/${ZEL_LINUX_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
