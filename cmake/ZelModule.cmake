# How every Zel module is built: a library named as on its home platform
# (ZelCommon.dll, libZelCommon.so.1; libZelCommon.a with
# -DBUILD_SHARED_LIBS=OFF), with the project's warnings.

# Build-tree run paths relative to $ORIGIN, so that an installed file's
# run path, rewritten in place, keeps no trace of the folder's length
# (see zel_build_flags below).
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
# Dated files take the commit's time.
set(ZEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/ZelSourceDate.cmake)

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
# objcopy writes a PE header's time stamp afresh: the commit's, if known.
function(zel_split_debug_info target)
    set(file $<TARGET_FILE:${target}>)
    set(objcopy ${CMAKE_OBJCOPY})
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} ${CMAKE_OBJCOPY})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${objcopy} --only-keep-debug ${file} ${file}.debug
        COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${file}.debug ${file}
        VERBATIM)
endfunction()

# LLVM's dlltool writes import libraries in MSVC's own short form: on i686
# 32-bit MSVC links them with its default /SAFESEH (binutils' dlltool
# writes objects without the SEH mark, which that linker refuses), and
# their members name no build folder.
find_program(ZEL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
    DOC "LLVM's dlltool, which makes the import libraries for MSVC")
if(WIN32 AND NOT ZEL_LLVM_DLLTOOL)
    message(WARNING "No llvm-dlltool (Debian's llvm): the .lib files come from "
        "binutils' dlltool, and 32-bit MSVC links them only with /SAFESEH:NO.")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ZelDefFile.cmake)

# zel_windows_exports(<target> <def-file>): the module exports what the .def
# file lists, and a shared one gets an import library for MSVC users,
# <name>.lib in the archive folder, made from the same file: on i686 its
# symbols carry the C decoration MSVC gives __cdecl functions and bind to
# the plain names.
function(zel_windows_exports target def)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY")
        return()
    endif()
    target_sources(${target} PRIVATE ${def})
    get_target_property(name ${target} OUTPUT_NAME)
    set(lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${name}.lib)
    if(ZEL_LLVM_DLLTOOL)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set(machine i386:x86-64)
        else()
            set(machine i386)
        endif()
        set(make_lib ${ZEL_LLVM_DLLTOOL} -m ${machine} -d ${def} -D ${name}.dll -l ${lib})
    else()
        set(make_lib ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${name}.dll --output-lib ${lib})
    endif()
    add_custom_command(OUTPUT ${lib}
        COMMAND ${make_lib}
        DEPENDS ${def}
        COMMENT "Import library for MSVC: ${name}.lib"
        VERBATIM)
    add_custom_target(${target}_msvc_lib ALL DEPENDS ${lib})
    set_target_properties(${target} PROPERTIES ZEL_MSVC_IMPORT_LIBRARY ${lib})
endfunction()

# zel_module(<target> <output-name> <sources>...): shared or static as
# BUILD_SHARED_LIBS says.
function(zel_module target output_name)
    add_library(${target} ${ARGN})
    get_target_property(type ${target} TYPE)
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
    if(WIN32 AND type STREQUAL "STATIC_LIBRARY")
        # Callers declare the functions without dllimport.
        target_compile_definitions(${target} PUBLIC ZEL_STATIC)
    elseif(WIN32)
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
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${output_name}.def)
        zel_exports(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${output_name}.def)
    endif()
endfunction()

# zel_exports(<target> <def-file>): what leaves the module is what the .def
# file beside its sources lists, written there once. On Windows the file
# itself gives the names and ordinals; elsewhere a version script made from
# it gives them the version node <NAME>_<major> (ZELCOMMON_1) and keeps
# every other symbol local. The target's ZEL_EXPORTS_DEF, ZEL_VERSION_NODE
# and ZEL_VERSION_SCRIPT say which.
function(zel_exports target def)
    get_target_property(output_name ${target} OUTPUT_NAME)
    string(TOUPPER "${output_name}_${PROJECT_VERSION_MAJOR}" node)
    set_target_properties(${target} PROPERTIES ZEL_EXPORTS_DEF ${def} ZEL_VERSION_NODE ${node})
    if(WIN32)
        zel_windows_exports(${target} ${def})
        return()
    endif()
    zel_read_def(${def} names ordinals)
    set(text "${node} {\n    global:\n")
    foreach(name IN LISTS names)
        string(APPEND text "        ${name};\n")
    endforeach()
    string(APPEND text "    local:\n        *;\n};\n")
    set(script ${PROJECT_BINARY_DIR}/exports/${output_name}.map)
    file(CONFIGURE OUTPUT ${script} CONTENT "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
    set_target_properties(${target} PROPERTIES ZEL_VERSION_SCRIPT ${script})
    zel_version_script(${target} ${script})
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

# zel_build_flags(): what every target of this project is built with, and
# no target of a project that includes it (GoogleTest, built inside the
# tests, is one of ours). Called once, after the last target.
# - The same commit builds the same bytes in any folder: no build paths in
#   the objects or their debug information (the build folder's map last:
#   it may lie inside the sources, and GCC takes the last map that fits),
#   and no link time in a PE header.
# - ZEL_SANITIZE's sanitizers, GoogleTest included. UBSan's function check
#   is left out: with clang 14 its runtime C programs do not link.
function(zel_build_flags)
    set(compile "")
    set(link "")
    if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
        list(APPEND compile -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
            -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endif()
    if(WIN32 AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
        list(APPEND link LINKER:--no-insert-timestamp)
    endif()
    if(ZEL_SANITIZE)
        list(APPEND compile -fsanitize=${ZEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
        if(ZEL_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            list(APPEND compile -fno-sanitize=function)
        endif()
        list(APPEND link -fsanitize=${ZEL_SANITIZE})
    endif()
    zel_project_targets(targets ${PROJECT_SOURCE_DIR})
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
            target_compile_options(${target} PRIVATE ${compile})
        endif()
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
            target_link_options(${target} PRIVATE ${link})
        endif()
    endforeach()
endfunction()

# zel_project_targets(<var> <dir>): the targets defined in <dir> and the
# folders it adds.
function(zel_project_targets out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(folder IN LISTS folders)
        zel_project_targets(more ${folder})
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()
