# The release archive that cpack made: the release and Windows workflows run
# their package step before their tests. Included by tests/CMakeLists.txt.
sabrel_test_server(package_server "${PROJECT_BINARY_DIR}/package-server" package_server PRIVATE)
set(environment "SABREL_TEST_SERVER_ENV=${PROJECT_BINARY_DIR}/package-server/server.env")
set(fixtures package_server)
set(plain_host "")
if(WIN32)
    # A plain host that loads the archive's Sabrel.dll from a subfolder; and
    # a server on another loopback address (a remote host to the library)
    # that requires TLS.
    add_executable(sabrel_plain_host plain_host.cpp)
    target_include_directories(sabrel_plain_host PRIVATE "${PROJECT_SOURCE_DIR}/include")
    target_link_libraries(sabrel_plain_host PRIVATE sabrel_compile_options)
    target_link_options(sabrel_plain_host PRIVATE -static)
    set(plain_host $<TARGET_FILE:sabrel_plain_host>)
    sabrel_test_server(package_tls_server "${PROJECT_BINARY_DIR}/package-tls-server"
        package_tls_server PRIVATE OPTIONS --bind=127.0.0.2 --tls=require)
    list(APPEND fixtures package_tls_server)
    list(APPEND environment
        "SABREL_TLS_SERVER_ENV=${PROJECT_BINARY_DIR}/package-tls-server/server.env"
        "SABREL_RUN_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
add_test(NAME release_archive_runs_from_an_empty_folder
    COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/package_check.sh" "${SABREL_PACKAGE_FILE}"
            ${plain_host})
set_tests_properties(release_archive_runs_from_an_empty_folder PROPERTIES
    FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${environment}" LABELS package TIMEOUT 300)
