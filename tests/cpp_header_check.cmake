# The C++ header on its own, as C++17 and as C++20, with the strict
# warnings a user's project may turn on, those this compiler knows; the
# presets make them errors. Built with the tests.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()
include(CheckCXXCompilerFlag)
set(zel_strict_warnings)
foreach(flag -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast
        -Wuseless-cast -Wshadow -Wzero-as-null-pointer-constant)
    string(MAKE_C_IDENTIFIER "ZEL_CXX_KNOWS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
        list(APPEND zel_strict_warnings ${flag})
    endif()
endforeach()
foreach(standard 17 20)
    add_library(cpp_header_check_${standard} OBJECT ${CMAKE_CURRENT_LIST_DIR}/cpp_header_check.cpp)
    target_link_libraries(cpp_header_check_${standard} PRIVATE ZelComputerItem)
    set_target_properties(cpp_header_check_${standard} PROPERTIES
        CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    target_compile_options(cpp_header_check_${standard} PRIVATE ${zel_strict_warnings})
endforeach()
