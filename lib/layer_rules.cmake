# The layers of lib/ point one way: pdf/ <- services/ <- the interface (app, main, platform/,
# screens/, widgets/), and inside the interface platform/ and widgets/ <- screens/. Every layer includes headers as "folder/file.h" from lib/, so include
# directories cannot keep a lower layer from naming a higher one; this check does, at configure
# time. Each file it reads becomes a configure dependency: an edit that adds an upward include
# fails the next build, not only the next fresh configure.

# Fails configuration when a header or source in FOLDER includes a path matching one of the
# regular expressions in FORBIDDEN (matched against the text between the quotes or brackets).
# ADVICE, when given, replaces the default sentence that says what to do instead.
function(papyrion_check_layer_includes folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ADVICE" "FORBIDDEN")
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
    file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR} ${folder})
    set(violations "")
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${line}")
            set(included "${CMAKE_MATCH_1}")
            foreach(pattern IN LISTS arg_FORBIDDEN)
                if(included MATCHES "${pattern}")
                    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
                    string(STRIP "${line}" line)
                    string(APPEND violations "\n  ${name}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(NOT arg_ADVICE)
        string(CONCAT arg_ADVICE "The layers point one way: lib/pdf <- lib/services <- app, "
            "main, platform/, screens/, widgets/. Move the code to the layer that may know both, "
            "or pass what it needs in.")
    endif()
    if(violations)
        message(SEND_ERROR "${layer} includes a header of a layer above it:${violations}\n"
            "${arg_ADVICE}")
    endif()
endfunction()

set(PAPYRION_INTERFACE_INCLUDES
    "^(\\.\\./)*(widgets|screens|platform)/" "^(\\.\\./)*(app|main)\\.h$")
papyrion_check_layer_includes(${CMAKE_CURRENT_LIST_DIR}/services
    FORBIDDEN ${PAPYRION_INTERFACE_INCLUDES})
papyrion_check_layer_includes(${CMAKE_CURRENT_LIST_DIR}/pdf
    FORBIDDEN ${PAPYRION_INTERFACE_INCLUDES} "^(\\.\\./)*services/")

# Widgets and the platform services are what screens are built from; a screen knows them, never
# the other way round.
string(CONCAT PAPYRION_SCREENS_ADVICE "lib/widgets and lib/platform never include "
    "lib/screens: a screen is built from them. Emit a signal, or take a callback or an interface "
    "in the constructor, and let the screen connect it.")
foreach(folder IN ITEMS widgets platform)
    papyrion_check_layer_includes(${CMAKE_CURRENT_LIST_DIR}/${folder}
        FORBIDDEN "^(\\.\\./)*screens/" ADVICE "${PAPYRION_SCREENS_ADVICE}")
endforeach()
