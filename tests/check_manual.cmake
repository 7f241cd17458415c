# The section 3 manual as built: a page for every export of the .def files
# and for the overview, each of which man renders with its warnings on and
# none given, and whose NAME line makes a whatis entry.
#   PAGES      folder of the .3 pages
#   DEF_FILES  the .def files, separated by |
#   MAN, LEXGROG  man-db's programs
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ZelDefFile.cmake)
string(REPLACE "|" ";" DEF_FILES "${DEF_FILES}")
set(expected zelcomputeritem)
foreach(def IN LISTS DEF_FILES)
    zel_read_def(${def} names ordinals)
    list(APPEND expected ${names})
endforeach()
list(LENGTH expected count)
if(count LESS 18)
    message(FATAL_ERROR "only ${count} names from the .def files: ${expected}")
endif()

set(ENV{MANWIDTH} 80)
foreach(name IN LISTS expected)
    set(page ${PAGES}/${name}.3)
    if(NOT EXISTS ${page})
        message(SEND_ERROR "no manual page for ${name}")
        continue()
    endif()
    execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l ${page}
        OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "\nNAME\n")
        message(SEND_ERROR "${name}.3 (man exit ${result}):\n${warnings}")
    endif()
    execute_process(COMMAND ${LEXGROG} ${page} OUTPUT_VARIABLE whatis RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT whatis MATCHES "\"${name} - [^\"]+\"")
        message(SEND_ERROR "${name}.3 gives no whatis entry: ${whatis}")
    endif()
endforeach()
