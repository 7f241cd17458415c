# Read by CPack once per generator.
if(CPACK_GENERATOR STREQUAL "DEB")
    # Each package's description starts with its own summary line.
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
