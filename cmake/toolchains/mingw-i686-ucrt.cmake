# Built for the Universal C Runtime (ucrtbase.dll), as current MSVC and
# UCRT mingw-w64 programs are.
set(ZEL_MINGW_ARCH i686)
set(ZEL_MINGW_CRT ucrt)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
