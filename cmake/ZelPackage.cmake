# Release packages, made by `cmake --build <dir> --target package`: ZIPs
# on Windows, Debian packages and a .tar.gz on Linux. They follow the
# install components of ZelInstall.cmake.
# Quotes and newlines (the summary's, the descriptions') reach CPack as
# written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME ZelComputerItem)
set(CPACK_PACKAGE_VENDOR "ZelComputerItem developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Lists of computers read from \"IP address<TAB>name\" text files")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Every archive entry dated by the commit (see ZelSourceDate.cmake): CPack
# reads the options file once per generator.
set(CPACK_ZEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/ZelPackageOptions.cmake)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/ZelPackageWindows.cmake)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/ZelPackageLinux.cmake)
endif()
include(CPack)
