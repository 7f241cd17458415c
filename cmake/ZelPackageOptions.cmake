# Read by CPack once per generator.
set(ZEL_SOURCE_DIR ${CPACK_ZEL_SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/ZelSourceDate.cmake)

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZelNormalizeArchives.cmake)

if(CPACK_GENERATOR STREQUAL "DEB")
    # Each package's description starts with its own summary line.
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZelDebianManPages.cmake)
endif()
