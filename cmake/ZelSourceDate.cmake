# Sets SOURCE_DATE_EPOCH, the time that dated files and archive entries
# carry, to the last commit's time when the sources are a git checkout and
# the caller set none: builds of one commit then date everything alike.
# Set ZEL_SOURCE_DIR first. Read at configure time and by CPack.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${ZEL_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE zel_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE zel_git_result ERROR_QUIET)
    if(zel_git_result EQUAL 0 AND zel_commit_time MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} ${zel_commit_time})
    endif()
endif()
# The manual pages' date, section 1 and 3 alike: SOURCE_DATE_EPOCH's day
# when it is set.
string(TIMESTAMP ZEL_PAGE_DATE "%Y-%m-%d" UTC)
