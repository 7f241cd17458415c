# Installs the headers, the modules, a CMake package and a pkg-config file.
# Components, which the packages follow: runtime (the modules), development
# (headers, link-time files, CMake package, .pc), tool (zelcomputers and its
# man page), debug (separate debug information).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(zel_modules ZelComputerItem ZelCommon)
if(NOT WIN32)
    list(APPEND zel_modules ZelPlatform)
endif()
foreach(module IN LISTS zel_modules)
    # Installed side by side, each module finds the others beside itself.
    set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN" EXPORT_NAME ${module})
    # A parent project (add_subdirectory, FetchContent) names them as the
    # installed package does.
    if(NOT module STREQUAL "ZelComputerItem")
        add_library(ZelComputerItem::${module} ALIAS ${module})
    endif()
endforeach()
# Installed, ZelComputerItem brings ZelCommon along (the C++ header calls
# it); in this build it links ZelCommon privately, for the tests put their
# double in its place. A parent project's ZelComputerItem::ZelComputerItem
# brings both, as the installed one does.
add_library(zel_computeritem_for_users INTERFACE)
target_link_libraries(zel_computeritem_for_users INTERFACE ZelComputerItem ZelCommon)
add_library(ZelComputerItem::ZelComputerItem ALIAS zel_computeritem_for_users)

# Each module's public header goes with it; ZelPlatform.h, which every
# header includes, goes with ZelCommon where the system gives the
# last-error code.
function(zel_public_headers target)
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/include/)
    target_sources(${target} PUBLIC
        FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/include FILES ${ARGN})
endfunction()
zel_public_headers(ZelComputerItem ZelComputerItem.h ZelComputerItem.hpp)
# Made from the project's version at configure time.
target_sources(ZelComputerItem PUBLIC
    FILE_SET HEADERS BASE_DIRS ${PROJECT_BINARY_DIR}/include
    FILES ${PROJECT_BINARY_DIR}/include/ZelComputerItemVersion.h)
if(WIN32)
    zel_public_headers(ZelCommon ZelCommon.h ZelPlatform.h)
else()
    zel_public_headers(ZelCommon ZelCommon.h)
    zel_public_headers(ZelPlatform ZelPlatform.h)
endif()

install(TARGETS ${zel_modules}
    EXPORT ZelComputerItemTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(zel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ZelComputerItem)
install(EXPORT ZelComputerItemTargets
    NAMESPACE ZelComputerItem::
    DESTINATION ${zel_cmake_dir}
    COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZelComputerItemConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ZelComputerItemConfig.cmake
    INSTALL_DESTINATION ${zel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelComputerItemConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/ZelComputerItemConfig.cmake
    ${PROJECT_BINARY_DIR}/ZelComputerItemConfigVersion.cmake
    DESTINATION ${zel_cmake_dir}
    COMPONENT development)

if(WIN32)
    set(ZEL_PC_LIBS "-lZelComputerItem -lZelCommon")
else()
    set(ZEL_PC_LIBS "-lZelComputerItem -lZelCommon -lZelPlatform")
endif()
# Static modules bring what they link themselves: the C++ runtime they are
# written on, and ZelCommon's heap.
set(ZEL_PC_LIBS_PRIVATE "")
set(ZEL_PC_CFLAGS "")
if(NOT BUILD_SHARED_LIBS)
    if(ZEL_COMMON_HEAP STREQUAL "mimalloc")
        set(ZEL_PC_LIBS_PRIVATE "-lmimalloc ")
    endif()
    string(APPEND ZEL_PC_LIBS_PRIVATE "-lstdc++ -lm")
    if(WIN32)
        set(ZEL_PC_CFLAGS " -DZEL_STATIC")
    endif()
endif()
# Relocatable: the prefix is found from where the .pc file lies, so an
# install with --prefix elsewhere needs no new configure.
file(RELATIVE_PATH ZEL_PC_PREFIX_FROM_PCFILEDIR
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZEL_PC_PREFIX_FROM_PCFILEDIR "${ZEL_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zelcomputeritem.pc.in
    ${PROJECT_BINARY_DIR}/zelcomputeritem.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelcomputeritem.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)

if(WIN32 AND BUILD_SHARED_LIBS)
    foreach(module ZelComputerItem ZelCommon)
        # MSVC's import library beside mingw's lib*.dll.a.
        get_target_property(msvc_lib ${module} ZEL_MSVC_IMPORT_LIBRARY)
        install(FILES ${msvc_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
        # Beside the DLL, where a debugger looks for its .gnu_debuglink file.
        install(FILES $<TARGET_FILE:${module}>.debug
            DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
    endforeach()
endif()
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION . COMPONENT runtime)
endif()
