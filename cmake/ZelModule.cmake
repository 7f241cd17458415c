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
