# How the tests run the build's programs where the host cannot run them
# itself: Windows programs under Wine, other Linux CPUs under the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR (qemu-user). Included by tests/, after
# ZEL_TEST_DIR, the test programs' folder, is set. It gives
#   zel_test_program(<target>)    runs <target> as a test program;
#   zel_test_exec(<var> <target>) what a test program execs to start <target>;
#   zel_test_paths(<var> <path>...) paths as the test programs see them;
#   ZEL_TEST_FIXTURE              the properties every test takes (Wine's server);
#   zel_test_emulator_finish()    called after the last add_test.
set(zel_wine_run ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(ZEL_TEST_UNDER_WINE OFF)
set(ZEL_TEST_FIXTURE "")
set(zel_test_emulator "")

if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
    # The C library reads compiled locales in its own byte order, so the
    # host's cannot serve a big-endian build: the test programs here get
    # their own copy of the Latin-1 locale that the lookup tests use (they
    # skip those tests without it).
    set(locale_dir ${ZEL_TEST_DIR}/locale)
    file(MAKE_DIRECTORY ${locale_dir})
    execute_process(COMMAND localedef --big-endian -i de_DE -f ISO-8859-1 ${locale_dir}/de_DE.ISO-8859-1
        RESULT_VARIABLE localedef_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT localedef_result EQUAL 0)
        message(STATUS "No big-endian de_DE.ISO-8859-1 locale: the tests that need it will skip")
    endif()
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LOCPATH=${locale_dir})
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(ZEL_TEST_UNDER_WINE ON)
    # Wine runs the programs quietly, in a prefix of this build's own made
    # once at build time, and finds the library's DLL in bin/ after the test
    # programs' own folder. The emulator carries the environment, so the
    # listing of each program's cases at build time runs as its tests do.
    string(REPLACE "/" "\\" bin_dir "Z:${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
    set(wine_env
        "WINEPREFIX=${wine_prefix}"
        "WINEDEBUG=-all"
        "WINEPATH=${bin_dir}"
        "DISPLAY=")
    set(zel_test_emulator ${CMAKE_COMMAND} -E env ${wine_env} ${zel_wine_run})
    add_custom_command(OUTPUT ${wine_prefix}/system.reg
        COMMAND ${CMAKE_COMMAND} -E env ${wine_env} wineboot --init
        COMMAND ${CMAKE_COMMAND} -E env ${wine_env} wineserver --wait
        COMMENT "Making the Wine prefix the tests run in"
        VERBATIM)
    add_custom_target(zel_wine_prefix DEPENDS ${wine_prefix}/system.reg)

    # One wineserver for the whole test run, started before the first test
    # and stopped after the last (wine-run.sh says why). A server the build
    # left goes first; this one quits by itself 10 minutes after an
    # interrupted run. The program run here starts Wine's services, which
    # stay with the server and keep the output they were given: none of
    # ctest's pipes, which ctest would wait on.
    add_test(NAME wine_server_start
        COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
            sh -c "( (wineserver -k || :) && wineserver -w && wineserver -p600 && wine cmd.exe /c exit 0 ) </dev/null >/dev/null 2>&1")
    # A server that has quit already (a rerun of the cleanup) is stopped too.
    add_test(NAME wine_server_stop
        COMMAND ${CMAKE_COMMAND} -E env ${wine_env} sh -c "wineserver -k || :")
    set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server)
    set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server)
    set(ZEL_TEST_FIXTURE FIXTURES_REQUIRED wine_server)
endif()

function(zel_test_program target)
    if(zel_test_emulator)
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${zel_test_emulator}")
        add_dependencies(${target} zel_wine_prefix)
    endif()
endfunction()

function(zel_test_paths out)
    set(paths "")
    foreach(path IN LISTS ARGN)
        if(ZEL_TEST_UNDER_WINE)
            string(REPLACE "/" "\\" path "Z:${path}")
        endif()
        list(APPEND paths "${path}")
    endforeach()
    set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# Under qemu-user a test program's exec goes to the host's kernel, which
# cannot start the target's program: it starts a script instead, which
# runs the program through the same emulator.
function(zel_test_exec out target)
    if(ZEL_TEST_UNDER_WINE)
        # (A path Wine maps, not a generator expression.)
        get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
        zel_test_paths(file ${folder}/${target}${CMAKE_EXECUTABLE_SUFFIX})
    elseif(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
        set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
        list(TRANSFORM emulator PREPEND "'")
        list(TRANSFORM emulator APPEND "'")
        list(JOIN emulator " " emulator)
        set(file ${ZEL_TEST_DIR}/${target}-emulated)
        file(GENERATE OUTPUT ${file}
            CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:${target}>' \"$@\"\n"
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
    else()
        set(file $<TARGET_FILE:${target}>)
    endif()
    set(${out} ${file} PARENT_SCOPE)
endfunction()

# Under Wine, every test runs beside the one wineserver of the run.
function(zel_test_emulator_finish)
    if(ZEL_TEST_FIXTURE)
        get_property(tests DIRECTORY PROPERTY TESTS)
        list(REMOVE_ITEM tests wine_server_start wine_server_stop)
        set_tests_properties(${tests} PROPERTIES ${ZEL_TEST_FIXTURE})
    endif()
endfunction()
