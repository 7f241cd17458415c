# Cross build for Windows with Debian's mingw-w64 (posix threads), run
# under Wine. Set ZEL_MINGW_ARCH to i686 or x86_64 before including this,
# and ZEL_MINGW_CRT to the C runtime that every module and program is built
# for: msvcrt (the default) or ucrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZEL_MINGW_ARCH})
set(triplet ${ZEL_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# No mingw runtime DLL travels with the modules: the GCC and C++ runtimes
# (and winpthread) are linked into every module and program.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED ZEL_MINGW_CRT)
    set(ZEL_MINGW_CRT msvcrt)
endif()
# try_compile projects read this file again and must pick the same runtime.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEL_MINGW_CRT)
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
    OUTPUT_VARIABLE zel_specs COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\\*libgcc:\n[^\n]*" zel_libgcc "${zel_specs}")
if(NOT zel_libgcc MATCHES " -lmsvcrt ")
    message(FATAL_ERROR "${CMAKE_C_COMPILER} does not link msvcrt by default:\n${zel_libgcc}")
endif()
if(ZEL_MINGW_CRT STREQUAL "ucrt")
    # The compiler links msvcrt by default, yet ships the UCRT import
    # libraries: a specs file puts -lucrt in the place of -lmsvcrt and makes
    # C's headers declare UCRT's functions. C++ keeps the headers that the
    # static libstdc++ was built with: under UCRT's, mbstate_t is another
    # type, and the codecvt facets std::filesystem instantiates no longer
    # match the library's. libucrt.a resolves those headers' names to UCRT
    # as it does for libstdc++ itself. Being part of the compiler's flags,
    # the specs reach every compile and link, tests included.
    set(zel_ucrt_libs "-lucrt")
    if(ZEL_MINGW_ARCH STREQUAL "x86_64")
        # winpthread, built against msvcrt's headers, calls _setjmp(buf,
        # frame), which UCRT exports as __intrinsic_setjmpex, the name its
        # own headers give _setjmp: an import library of that one alias
        # binds it, and only where a program pulls winpthread in.
        set(zel_alias_lib ${CMAKE_BINARY_DIR}/zel-ucrt-aliases.a)
        file(WRITE ${CMAKE_BINARY_DIR}/zel-ucrt-aliases.def
            "LIBRARY api-ms-win-crt-private-l1-1-0.dll\nEXPORTS\n    _setjmp == __intrinsic_setjmpex\n")
        execute_process(COMMAND ${triplet}-dlltool
                --input-def ${CMAKE_BINARY_DIR}/zel-ucrt-aliases.def --output-lib ${zel_alias_lib}
            COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND zel_ucrt_libs " ${zel_alias_lib}")
    endif()
    string(REPLACE " -lmsvcrt " " ${zel_ucrt_libs} " zel_libgcc "${zel_libgcc}")
    set(zel_specs_text "${zel_libgcc}\n\n*cpp:\n+ -D_UCRT\n")
    set(zel_specs_file ${CMAKE_BINARY_DIR}/zel-ucrt.specs)
    if(EXISTS ${zel_specs_file})
        file(READ ${zel_specs_file} zel_specs_old)
    endif()
    if(NOT zel_specs_old STREQUAL zel_specs_text)
        file(WRITE ${zel_specs_file} "${zel_specs_text}")
    endif()
    set(CMAKE_C_FLAGS_INIT "-specs=${zel_specs_file}")
    set(CMAKE_CXX_FLAGS_INIT "-specs=${zel_specs_file}")
elseif(NOT ZEL_MINGW_CRT STREQUAL "msvcrt")
    message(FATAL_ERROR "ZEL_MINGW_CRT is '${ZEL_MINGW_CRT}': msvcrt or ucrt")
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
