# Whether the Python module is built: by default only where ZelComputerItem
# is the top-level project (a parent that takes it in with add_subdirectory
# or FetchContent gets the modules alone unless it sets ZEL_BUILD_PYTHON),
# and where it can be: a native build of shared
# modules (the module links the shared library; a cross build has no
# target Python; a sanitized module would need its runtime preloaded into
# the interpreter), Python's headers and pybind11. The interpreter is the
# one Debian's python3-dev serves unless -DPython_EXECUTABLE names another.
set(zel_python_default OFF)
if((PROJECT_IS_TOP_LEVEL OR ZEL_BUILD_PYTHON) AND BUILD_SHARED_LIBS AND NOT CMAKE_CROSSCOMPILING
   AND NOT ZEL_SANITIZE AND NOT WIN32)
    if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
        set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the module is built for")
    endif()
    find_package(Python 3.7 COMPONENTS Interpreter Development.Module QUIET)
    if(Python_FOUND)
        find_package(pybind11 2.6 CONFIG QUIET)
    endif()
    if(Python_FOUND AND pybind11_FOUND)
        set(zel_python_default ON)
    endif()
endif()
