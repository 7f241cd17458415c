# Windows release ZIPs, one per architecture and C runtime, named
# ZelComputerItem-<version>-win32-msvcrt.zip and so on: bin/ (the DLLs and
# the tool), lib/ (import libraries for MSVC and mingw, the CMake package),
# include/, doc/html/ (the HTML reference), LICENSE and README.md, in one
# folder of the same name. The debug component stays out.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(zel_windows win64)
else()
    set(zel_windows win32)
endif()
# Set for cmake/toolchains/mingw-w64.cmake; other toolchains link msvcrt.
if(NOT DEFINED ZEL_MINGW_CRT)
    set(ZEL_MINGW_CRT msvcrt)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${zel_windows}-${ZEL_MINGW_CRT})
# One install of the three components into one tree, so that each folder
# is one entry, under the ZIP's own folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(component IN ITEMS runtime development tool)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ${component} /)
endforeach()
