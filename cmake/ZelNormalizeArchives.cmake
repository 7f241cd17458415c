# Run by CPack after it made the packages: the .zip and .tar.gz get name
# order, root as owner and the commit's date (zel_normalize_archive.py).
# The Debian packages need none of it: CPack writes them so already.
find_program(ZEL_PYTHON NAMES python3)
if(NOT ZEL_PYTHON)
    message(WARNING "No python3: ${CPACK_PACKAGE_FILES} keep CPack's member order and owners")
    return()
endif()
execute_process(COMMAND ${ZEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/zel_normalize_archive.py ${CPACK_PACKAGE_FILES}
    COMMAND_ERROR_IS_FATAL ANY)
