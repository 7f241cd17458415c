# How every Zel module is built: a shared library named as on its home
# platform (ZelCommon.dll, libZelCommon.so.1), with the project's warnings.

# The version macros come from the project's version, in a header made in
# the build's include folder, which every module's users see beside include/.
configure_file(${PROJECT_SOURCE_DIR}/include/ZelComputerItemVersion.h.in
    ${PROJECT_BINARY_DIR}/include/ZelComputerItemVersion.h @ONLY)

function(zel_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    endif()
endfunction()

# zel_split_debug_info(<target>): the built file keeps no debug information
# or symbols; they go to <file>.debug beside it, which its .gnu_debuglink
# section names for debuggers. The tests run the stripped file, as shipped.
function(zel_split_debug_info target)
    set(file $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
        VERBATIM)
endfunction()

# zel_windows_exports(<target> <def-file>): the module exports what the .def
# file lists, and gets an import library for MSVC users, <name>.lib in the
# archive folder, made from the same file: on i686 its symbols carry the C
# decoration MSVC gives __cdecl functions and bind to the plain names.
function(zel_windows_exports target def_file)
    target_sources(${target} PRIVATE ${def_file})
    get_target_property(name ${target} OUTPUT_NAME)
    set(lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${name}.lib)
    add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_CURRENT_SOURCE_DIR}/${def_file}
            --dllname ${name}.dll --output-lib ${lib}
        DEPENDS ${def_file}
        COMMENT "Import library for MSVC: ${name}.lib"
        VERBATIM)
    add_custom_target(${target}_msvc_lib ALL DEPENDS ${lib})
    set_target_properties(${target} PROPERTIES ZEL_MSVC_IMPORT_LIBRARY ${lib})
endfunction()

# zel_module(<target> <output-name> <sources>...)
function(zel_module target output_name)
    add_library(${target} SHARED ${ARGN})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
        $<INSTALL_INTERFACE:include>)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${output_name}
        DEFINE_SYMBOL ${output_name}_EXPORTS
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
    # No exceptions or RTTI: nothing may unwind across the C boundary.
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
        zel_split_debug_info(${target})
    else()
        target_link_options(${target} PRIVATE LINKER:--as-needed)
        # A sanitizer's runtime lives in the program, not in the modules.
        if(NOT ZEL_SANITIZED)
            target_link_options(${target} PRIVATE LINKER:--no-undefined)
        endif()
        if(NOT target STREQUAL "ZelPlatform")
            target_link_libraries(${target} PUBLIC ZelPlatform)
        endif()
    endif()
    zel_warnings(${target})
    # Its symbol versions: the version script beside its sources, if any.
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${output_name}.map)
        zel_version_script(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${output_name}.map)
    endif()
endfunction()

# zel_version_script(<target> <script>...): off Windows, the module's
# exports carry the version nodes of these linker scripts and everything
# else stays local. Several scripts merge into one set of nodes.
function(zel_version_script target)
    if(WIN32)
        return()
    endif()
    foreach(script IN LISTS ARGN)
        target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endforeach()
endfunction()
