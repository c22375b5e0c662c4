# A Windows cross build takes MariaDB Connector/C as a static library, built
# with mingw-w64 from Debian's source by scripts/windows-client-library.sh:
# once per Debian version and architecture, kept in SABREL_DEPENDENCY_CACHE.
# Sets MariaDB_ROOT, and SABREL_CLIENT_SOURCE_VERSION for the release texts.

message(STATUS "MariaDB Connector/C for ${SABREL_MINGW_ARCH} Windows, from ${SABREL_DEPENDENCY_CACHE}")
execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-client-library.sh" "${SABREL_MINGW_ARCH}"
            "${SABREL_DEPENDENCY_CACHE}"
    OUTPUT_VARIABLE client_library_prefix
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE client_library_result)
if(NOT client_library_result EQUAL 0 OR NOT EXISTS "${client_library_prefix}/SOURCE")
    message(FATAL_ERROR "scripts/windows-client-library.sh could not build MariaDB Connector/C; "
                        "its messages are above")
endif()
set(MariaDB_ROOT "${client_library_prefix}")
file(STRINGS "${client_library_prefix}/SOURCE" SABREL_CLIENT_SOURCE_VERSION LIMIT_COUNT 1)
