# Whether the .NET library's tests can run here: the .NET SDK (dotnet) on
# the path, and a native x86-64 Linux build of shared modules, unsanitized
# (a sanitized module would need its runtime preloaded into dotnet), whose
# ZelCommon double the tests load.
set(zel_dotnet_default OFF)
find_program(ZEL_DOTNET dotnet)
if(ZEL_DOTNET AND BUILD_SHARED_LIBS AND ZEL_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT ZEL_SANITIZE
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set(zel_dotnet_default ON)
endif()
