# Cross build for another Linux CPU with Debian's cross compilers.
# ZEL_LINUX_TRIPLET names the target (aarch64-linux-gnu, i686-linux-gnu,
# s390x-linux-gnu); CMAKE_CROSSCOMPILING_EMULATOR, where the host cannot
# run its programs, the emulator (qemu-aarch64;-L;/usr/aarch64-linux-gnu;
# an x86-64 host runs i686 programs itself, through Debian's libc6:i386 and
# libstdc++6:i386). The presets set both.
if(NOT ZEL_LINUX_TRIPLET MATCHES "^[a-z0-9_]+-linux-gnu$")
    message(FATAL_ERROR "ZEL_LINUX_TRIPLET is '${ZEL_LINUX_TRIPLET}': a Debian triplet, such as aarch64-linux-gnu")
endif()
# try_compile projects read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEL_LINUX_TRIPLET)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${ZEL_LINUX_TRIPLET})

set(CMAKE_C_COMPILER ${ZEL_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZEL_LINUX_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
