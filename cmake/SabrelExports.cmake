# Turns the export list into the linker's input for this platform: a version
# script on ELF targets, a module definition file (with ordinals) on Windows.
#
#   sabrel_export_list(<target> <list-file>)

function(sabrel_export_list target list_file)
    file(STRINGS "${list_file}" lines REGEX "^[A-Za-z_]")
    set(names "")
    set(def_lines "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) +@([1-9][0-9]*)$")
            message(FATAL_ERROR "${list_file}: bad line '${line}' (want 'name @ordinal')")
        endif()
        list(APPEND names "${CMAKE_MATCH_1}")
        string(APPEND def_lines "    ${CMAKE_MATCH_1} @${CMAKE_MATCH_2}\n")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")

    if(WIN32)
        set(def_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
        get_target_property(output_name ${target} OUTPUT_NAME)
        if(NOT output_name)
            set(output_name ${target})
        endif()
        file(GENERATE OUTPUT "${def_file}"
             CONTENT "LIBRARY ${output_name}\nEXPORTS\n${def_lines}")
        target_sources(${target} PRIVATE "${def_file}")
    else()
        list(JOIN names ";\n        " globals)
        set(map_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
        file(GENERATE OUTPUT "${map_file}"
             CONTENT "{\n    global:\n        ${globals};\n    local:\n        *;\n};\n")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${map_file}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map_file}")
    endif()
endfunction()
