# Cross build for Windows with Debian's mingw-w64 (posix threads), run
# under Wine. ZEL_MINGW_ARCH is the CPU, i686 or x86_64, and ZEL_MINGW_CRT
# the C runtime that every module and program is built for: msvcrt (the
# default) or ucrt, that is the Universal C Runtime (ucrtbase.dll) that
# current MSVC and UCRT mingw-w64 programs use. The presets set both.
if(NOT ZEL_MINGW_ARCH MATCHES "^(i686|x86_64)$")
    message(FATAL_ERROR "ZEL_MINGW_ARCH is '${ZEL_MINGW_ARCH}': i686 or x86_64")
endif()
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
# try_compile projects read this file again and must pick the same CPU
# and runtime.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEL_MINGW_ARCH ZEL_MINGW_CRT)
if(ZEL_MINGW_CRT STREQUAL "ucrt")
    # The compiler links msvcrt by default, yet ships the UCRT import
    # libraries. A folder searched before the compiler's own holds a
    # libmsvcrt.a that is a linker script naming libucrt.a, so the -lmsvcrt
    # the driver adds to every link takes UCRT, tests included. C's headers
    # declare UCRT's functions (_UCRT). C++ keeps the headers that the
    # static libstdc++ was built with: under UCRT's, mbstate_t is another
    # type, and the codecvt facets std::filesystem instantiates no longer
    # match the library's. libucrt.a resolves those headers' names to UCRT
    # as it does for libstdc++ itself.
    set(zel_crt_dir ${CMAKE_BINARY_DIR}/zel-ucrt)
    file(MAKE_DIRECTORY ${zel_crt_dir})
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libucrt.a
        OUTPUT_VARIABLE zel_crt_inputs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(ZEL_MINGW_ARCH STREQUAL "x86_64")
        # winpthread, built against msvcrt's headers, calls _setjmp(buf,
        # frame), which UCRT exports as __intrinsic_setjmpex, the name its
        # own headers give _setjmp: an import library of that one alias
        # binds it, and only where a program pulls winpthread in.
        file(WRITE ${zel_crt_dir}/aliases.def
            "LIBRARY api-ms-win-crt-private-l1-1-0.dll\nEXPORTS\n    _setjmp == __intrinsic_setjmpex\n")
        # Made in its folder under a bare name: dlltool names the library's
        # symbols after the path it is given, and a module's debug
        # information keeps them (its CRC in the stripped DLL).
        execute_process(COMMAND ${triplet}-dlltool
                --input-def aliases.def --output-lib libaliases.a
            WORKING_DIRECTORY ${zel_crt_dir}
            COMMAND_ERROR_IS_FATAL ANY)
        list(APPEND zel_crt_inputs ${zel_crt_dir}/libaliases.a)
    endif()
    list(JOIN zel_crt_inputs " " zel_crt_inputs)
    file(CONFIGURE OUTPUT ${zel_crt_dir}/libmsvcrt.a CONTENT "INPUT(${zel_crt_inputs})\n")
    set(CMAKE_C_FLAGS_INIT "-D_UCRT")
    foreach(kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -L${zel_crt_dir}")
    endforeach()
elseif(NOT ZEL_MINGW_CRT STREQUAL "msvcrt")
    message(FATAL_ERROR "ZEL_MINGW_CRT is '${ZEL_MINGW_CRT}': msvcrt or ucrt")
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
