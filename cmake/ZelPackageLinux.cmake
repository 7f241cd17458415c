# Linux packages: one Debian package per install component (the debug
# one holding the others' debug information) and a .tar.gz of the
# install. The linux-deb preset makes them from a build for /usr, where
# GNUInstallDirs puts the libraries in the multiarch folder.
option(ZEL_DEB_PACKAGES
    "Install what the Debian packages carry besides the build (copyright, changelog)" OFF)
set(ZEL_PACKAGE_MAINTAINER "ZelComputerItem developers <zelcomputeritem@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_COMPONENTS_ALL runtime development tool debug)
if(ZEL_BUILD_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_CONTACT "${ZEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The packages ship stripped files; the debug component holds what was
# stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the C and C++ libraries' packages, and ours in the
# build, where the shlibs below name libzelcomputeritem1 (see there).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(zel_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# Descriptions: a summary line, then paragraphs that CPack indents.
set(zel_deb_about [[
ZelComputerItem keeps lists of computers, each a name and an IP address,
read from text files with one line per computer (IP address, TAB, name).
Twelve C functions read such files into lists or arrays, find computers
by IP address or by name, add, rename and remove them, and lay a whole
list out as one flat image in a caller's buffer.]])

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzelcomputeritem1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "lists of computers read from IP address and name files
${zel_deb_about}

This package holds the shared libraries: libZelComputerItem, the
libZelCommon memory and string services and libZelPlatform's
per-thread last-error code.")
# The C library's ldconfig trigger refreshes the library cache; other
# packages' dpkg-shlibdeps find the libraries' package through shlibs
# (written here: CPack's would also scan the debug package). The same file
# in a DEBIAN folder beside the built libraries makes that folder a package
# build tree to dpkg-shlibdeps, so it names libzelcomputeritem1 for the
# tool and the module from the build, the first place it finds the
# libraries, whether or not a libzelcomputeritem1 is installed on the
# building machine (whose shlibs it would otherwise add as well).
set(zel_deb_shlibs ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/DEBIAN/shlibs)
file(WRITE ${zel_deb_shlibs} "")
foreach(module IN ITEMS ZelComputerItem ZelCommon ZelPlatform)
    file(APPEND ${zel_deb_shlibs}
        "lib${module} ${PROJECT_VERSION_MAJOR} libzelcomputeritem1 (>= ${PROJECT_VERSION})\n")
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${zel_deb_shlibs})

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzelcomputeritem-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzelcomputeritem1 (= ${zel_deb_version})")
# The file transaction's static library links libacl and libattr by name.
if(ZEL_HAVE_LIBACL)
    string(APPEND CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ", libacl1-dev, libattr1-dev")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "lists of computers read from IP address and name files - development files
${zel_deb_about}

This package holds the C headers, the C++ header, the link-time files,
the file transaction's static library (for the C++ interface's
write(path)), the CMake package ZelComputerItem, the pkg-config file
zelcomputeritem, the section 3 manual pages and the HTML reference.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME zelcomputers)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# dpkg-shlibdeps gives what the tool links: libzelcomputeritem1, the C
# and C++ libraries, libacl1 and libattr1.
set(CPACK_DEBIAN_TOOL_DESCRIPTION "prints and finds computers in IP address and name list files
${zel_deb_about}

This package holds zelcomputers, a command-line tool that prints the
computers of a list file and finds computers in it.")

# The module for the one Python it was built for, in Debian's folder for
# Python 3 modules; byte-compiled on install and cleaned on removal by
# Debian's py3compile and py3clean, as Debian's Python packages are.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zelcomputeritem)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
math(EXPR zel_python_next "${Python_VERSION_MINOR} + 1")
# dpkg-shlibdeps adds libzelcomputeritem1 and the C and C++ libraries.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), \
python3 (<< ${Python_VERSION_MAJOR}.${zel_python_next})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/python/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/python/prerm)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "lists of computers read from IP address and name files - Python 3 module
${zel_deb_about}

This package holds zelcomputeritem, the library's Python 3 module: the
lists as sequences of (ip, name) tuples, with the library's lookups and
edits, and flat images.")

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME zelcomputeritem-dbg)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "libzelcomputeritem1 (= ${zel_deb_version})")
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug information for libzelcomputeritem1 and zelcomputers
The debug information of the shared libraries in libzelcomputeritem1, of
the zelcomputers tool and of the Python module, found by debuggers
through the build IDs.")

# The debug component: each module's and the tool's debug information,
# split off at install time. Only a component install (the packages) takes
# it; a plain install keeps the unstripped files.
set(zel_debug_targets ZelComputerItem ZelCommon ZelPlatform)
if(TARGET zelcomputers)
    list(APPEND zel_debug_targets zelcomputers)
endif()
if(TARGET zelcomputeritem_core)
    list(APPEND zel_debug_targets zelcomputeritem_core)
endif()
foreach(target IN LISTS zel_debug_targets)
    # A static library's objects keep their debug information.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        continue()
    endif()
    install(CODE "
        set(ZEL_DEBUG_FILE \"$<TARGET_FILE:${target}>\")
        set(ZEL_DEBUG_STAGE \"${PROJECT_BINARY_DIR}/debug-info\")
        set(ZEL_READELF \"${CMAKE_READELF}\")
        set(ZEL_OBJCOPY \"${CMAKE_OBJCOPY}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/ZelDebugInfo.cmake\")"
        COMPONENT debug EXCLUDE_FROM_ALL)
endforeach()

if(ZEL_DEB_PACKAGES)
    # Each package carries its copyright and a Debian changelog in its own
    # documentation folder.
    string(TIMESTAMP zel_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(zel_deb_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
    file(WRITE ${zel_deb_changelog}
        "zelcomputeritem (${zel_deb_version}) unstable; urgency=medium\n\n"
        "  * Release ${PROJECT_VERSION}; see CHANGELOG.md in the sources.\n\n"
        " -- ${ZEL_PACKAGE_MAINTAINER}  ${zel_deb_date}\n")
    add_custom_command(OUTPUT ${zel_deb_changelog}.gz
        COMMAND gzip -9nf -k ${zel_deb_changelog}
        DEPENDS ${zel_deb_changelog}
        VERBATIM)
    add_custom_target(zel_deb_changelog ALL DEPENDS ${zel_deb_changelog}.gz)
    # The HTML reference, registered with doc-base.
    if(ZEL_BUILD_DOCS)
        set(zel_doc_base ${PROJECT_BINARY_DIR}/debian/zelcomputeritem.doc-base)
        file(WRITE ${zel_doc_base}
            "Document: zelcomputeritem\n"
            "Title: ZelComputerItem reference\n"
            "Author: ${CPACK_PACKAGE_VENDOR}\n"
            "Abstract: The C functions of libZelComputerItem and libZelCommon, and the\n"
            " header-only C++ interface, from the headers' comments.\n"
            "Section: Programming/C\n"
            "\n"
            "Format: HTML\n"
            "Index: ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/zelcomputeritem/html/index.html\n"
            "Files: ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/zelcomputeritem/html/*.html\n")
        install(FILES ${zel_doc_base} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base
            RENAME zelcomputeritem COMPONENT development)
    endif()
    foreach(component IN LISTS CPACK_COMPONENTS_ALL)
        string(TOUPPER ${component} upper)
        set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
        install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir}
            RENAME copyright COMPONENT ${component})
        install(FILES ${zel_deb_changelog}.gz DESTINATION ${doc_dir}
            RENAME changelog.Debian.gz COMPONENT ${component})
    endforeach()
endif()
