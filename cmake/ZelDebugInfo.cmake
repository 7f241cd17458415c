# Run at install time for one file: keeps only its debug information and
# installs that under lib/debug/.build-id, named by the file's build ID,
# where debuggers look for it. Set ZEL_DEBUG_FILE, ZEL_DEBUG_STAGE,
# ZEL_READELF and ZEL_OBJCOPY first.
execute_process(COMMAND ${ZEL_READELF} -n ${ZEL_DEBUG_FILE}
    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${ZEL_DEBUG_FILE} has no build ID")
endif()
set(id_dir ${CMAKE_MATCH_1})
set(debug_file ${ZEL_DEBUG_STAGE}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
file(MAKE_DIRECTORY ${ZEL_DEBUG_STAGE}/${id_dir})
execute_process(COMMAND ${ZEL_OBJCOPY} --only-keep-debug --compress-debug-sections
        ${ZEL_DEBUG_FILE} ${debug_file}
    COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${id_dir}"
    TYPE FILE FILES ${debug_file})
