# 32-bit x86 Linux. Its programs run on an x86-64 host directly, through
# the i386 C library (Debian's libc6:i386 and libstdc++6:i386).
set(ZEL_LINUX_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
