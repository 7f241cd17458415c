# IBM Z Linux: 64-bit and big-endian. Run under qemu-user with Debian's
# cross C library.
set(ZEL_LINUX_TRIPLET s390x-linux-gnu)
set(ZEL_LINUX_EMULATOR qemu-s390x -L /usr/${ZEL_LINUX_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
