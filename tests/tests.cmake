# The library's tests, sabrel-run's and the bindings'. Included by
# tests/CMakeLists.txt, which defines sabrel_script, sabrel_wine and
# sabrel_test_server().

# GoogleTest as the system has it; for a cross build, built from Debian's
# sources along with the tests.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
    set(SABREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
    if(NOT EXISTS "${SABREL_GTEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "GoogleTest not found: install libgtest-dev (Debian), or set SABREL_GTEST_SOURCE_DIR")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory("${SABREL_GTEST_SOURCE_DIR}" googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)  # older GoogleTest releases lack these names
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
endif()
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
    # Listing a test program's tests runs it, through the emulator (Wine):
    # at test time, where the emulator's setup is at hand, not at build time.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Every test program: on MinGW linked statically, so that it runs without the
# MinGW runtime DLLs beside it.
add_library(sabrel_test_program INTERFACE)
target_link_libraries(sabrel_test_program INTERFACE GTest::gtest_main sabrel_compile_options)
if(MINGW)
    target_link_options(sabrel_test_program INTERFACE -static)
endif()

# A test program of the library's: its GoogleTest cases, each a CTest test
# labelled "library" (the ones ctest -T memcheck runs), needing FIXTURE (one:
# gtest_discover_tests passes no lists) and ENVIRONMENT (one variable).
# Under Wine, every server fixture also starts the wineserver, and a program
# without one needs the wine fixture itself.
function(sabrel_library_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;LOCK;FIXTURE;ENVIRONMENT" "")
    set(properties LABELS library TIMEOUT ${arg_TIMEOUT})
    set(fixture ${arg_FIXTURE})
    if(NOT fixture)
        set(fixture ${sabrel_wine})
    endif()
    if(fixture)
        list(APPEND properties FIXTURES_REQUIRED ${fixture})
    endif()
    if(arg_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT ${arg_ENVIRONMENT})
    endif()
    if(arg_LOCK)
        list(APPEND properties RESOURCE_LOCK ${arg_LOCK})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# --- the bridge against a recording client library ---------------------------

add_executable(sabrel_bridge_tests bridge_tests.cpp statement_scan_tests.cpp recording_client.cpp)
target_link_libraries(sabrel_bridge_tests PRIVATE sabrel_bridge sabrel_test_program)
target_include_directories(sabrel_bridge_tests PRIVATE "${PROJECT_SOURCE_DIR}/src"
    $<TARGET_PROPERTY:MariaDB::Connector,INTERFACE_INCLUDE_DIRECTORIES>)
# The exports are linked in, not imported from Sabrel.dll.
target_compile_definitions(sabrel_bridge_tests PRIVATE SABREL_BUILDING)
sabrel_library_tests(sabrel_bridge_tests TIMEOUT 120)

# --- the export table ---------------------------------------------------------

if(WIN32)
    # A host binding the exports at run time, by name and by ordinal.
    add_executable(sabrel_windows_host_tests windows_host_tests.cpp)
    target_include_directories(sabrel_windows_host_tests PRIVATE
        $<TARGET_PROPERTY:Sabrel,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(sabrel_windows_host_tests PRIVATE sabrel_test_program)
    add_dependencies(sabrel_windows_host_tests Sabrel)
    sabrel_library_tests(sabrel_windows_host_tests TIMEOUT 60)
    # The DLL's table: the listed names at their ordinals, nothing else; the
    # DLLs it imports, every one part of Windows; its version resource.
    add_test(NAME library_exports_exactly_its_functions
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/check_pe.sh" "${CMAKE_OBJDUMP}"
                $<TARGET_FILE:Sabrel> "${PROJECT_SOURCE_DIR}/src/exports.txt" ${PROJECT_VERSION})
else()
    add_test(NAME library_exports_exactly_its_functions
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/check_exports.sh"
                $<TARGET_FILE:Sabrel> "${PROJECT_SOURCE_DIR}/src/exports.txt")
endif()

# An install of this build, used by a consumer through find_package and
# through pkg-config. (A sanitizer build's library needs its runtime loaded
# first, which a plain consumer does not do.)
if(NOT CMAKE_CROSSCOMPILING AND NOT SABREL_SANITIZE)
    add_test(NAME package_consumer_builds_both_ways
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/package_consumer.sh" "${PROJECT_BINARY_DIR}")
    set_tests_properties(package_consumer_builds_both_ways PROPERTIES TIMEOUT 120)
endif()

# --- the library against real servers -----------------------------------------

# The server of most tests: private unless SABREL_TEST_* name the caller's.
set(SABREL_TEST_SERVER_DIR "${PROJECT_BINARY_DIR}/test-server")
sabrel_test_server(test_server "${SABREL_TEST_SERVER_DIR}" server)
set(SABREL_SERVER_TEST_ENV "SABREL_TEST_SERVER_ENV=${SABREL_TEST_SERVER_DIR}/server.env")

add_executable(sabrel_server_tests connect_tests.cpp statement_tests.cpp hostile_server_tests.cpp
    test_server.cpp loopback.cpp)
if(WIN32)
    target_link_libraries(sabrel_server_tests PRIVATE ws2_32)
endif()
target_link_libraries(sabrel_server_tests PRIVATE Sabrel MariaDB::Connector sabrel_test_program)
sabrel_library_tests(sabrel_server_tests TIMEOUT 300 FIXTURE server
    ENVIRONMENT "${SABREL_SERVER_TEST_ENV}")

# TLS, against three private servers of its own, each with a certificate made
# now where it has one: one that requires TLS on 127.0.0.2 (another loopback
# address, which the library takes for a remote host), one that offers it on
# 127.0.0.1, and one without TLS on 127.0.0.3.
add_executable(sabrel_tls_tests tls_tests.cpp test_server.cpp)
target_link_libraries(sabrel_tls_tests PRIVATE Sabrel MariaDB::Connector sabrel_test_program)
sabrel_test_server(tls_server_required "${PROJECT_BINARY_DIR}/tls-server-required" tls_servers
    PRIVATE OPTIONS --bind=127.0.0.2 --tls=require)
sabrel_test_server(tls_server_offered "${PROJECT_BINARY_DIR}/tls-server-offered" tls_servers
    PRIVATE OPTIONS --bind=127.0.0.1 --tls=offer)
sabrel_test_server(tls_server_none "${PROJECT_BINARY_DIR}/tls-server-none" tls_servers
    PRIVATE OPTIONS --bind=127.0.0.3)
target_compile_definitions(sabrel_tls_tests PRIVATE
    SABREL_TLS_REQUIRED_SERVER_ENV="${PROJECT_BINARY_DIR}/tls-server-required/server.env"
    SABREL_TLS_OFFERED_SERVER_ENV="${PROJECT_BINARY_DIR}/tls-server-offered/server.env"
    SABREL_TLS_NONE_SERVER_ENV="${PROJECT_BINARY_DIR}/tls-server-none/server.env")
sabrel_library_tests(sabrel_tls_tests TIMEOUT 120 FIXTURE tls_servers)

# Dropped connections and the session across them: these tests kill
# connections, change global settings and restart the server, so they get a
# private server of their own and run one at a time.
set(SABREL_FAULT_SERVER_DIR "${PROJECT_BINARY_DIR}/fault-server")
sabrel_test_server(fault_server "${SABREL_FAULT_SERVER_DIR}" fault_server PRIVATE)
add_executable(sabrel_reconnect_tests reconnect_tests.cpp session_tests.cpp fault_server.cpp
    test_server.cpp)
target_link_libraries(sabrel_reconnect_tests PRIVATE Sabrel MariaDB::Connector sabrel_test_program)
target_compile_definitions(sabrel_reconnect_tests PRIVATE
    SABREL_TEST_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/test-server.sh")
sabrel_library_tests(sabrel_reconnect_tests TIMEOUT 300 FIXTURE fault_server LOCK fault_server
    ENVIRONMENT "SABREL_FAULT_SERVER_ENV=${SABREL_FAULT_SERVER_DIR}/server.env")

# Network failures: the path to a private server of their own is cut with
# firewall rules (root and iptables), and the server stopped and started.
# They take about five minutes. AUTO runs them where they can run.
execute_process(COMMAND id -u OUTPUT_VARIABLE user_id OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
find_program(SABREL_IPTABLES NAMES iptables PATHS /usr/sbin /sbin)
set(network_tests_possible OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND user_id STREQUAL "0"
   AND SABREL_IPTABLES)
    set(network_tests_possible ON)
endif()
if(SABREL_TEST_NETWORK_FAULTS STREQUAL "ON" AND NOT network_tests_possible)
    message(FATAL_ERROR "SABREL_TEST_NETWORK_FAULTS=ON needs Linux, root and iptables "
                        "(Debian: apt-get install iptables)")
endif()
if(SABREL_TEST_NETWORK_FAULTS STREQUAL "ON" OR
   (SABREL_TEST_NETWORK_FAULTS MATCHES "^(|AUTO)$" AND network_tests_possible AND NOT SABREL_SANITIZE))
    set(SABREL_NETWORK_SERVER_DIR "${PROJECT_BINARY_DIR}/network-server")
    sabrel_test_server(network_server "${SABREL_NETWORK_SERVER_DIR}" network_server PRIVATE)
    # Whatever happened, no rule stays behind.
    add_test(NAME network_path_mended
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/path_cut.sh" mend "${SABREL_NETWORK_SERVER_DIR}")
    set_tests_properties(network_path_mended PROPERTIES FIXTURES_CLEANUP network_server)
    set_tests_properties(network_server_stop PROPERTIES DEPENDS network_path_mended)

    add_executable(sabrel_network_tests network_tests.cpp test_server.cpp)
    target_link_libraries(sabrel_network_tests PRIVATE Sabrel MariaDB::Connector sabrel_test_program)
    target_compile_definitions(sabrel_network_tests PRIVATE
        SABREL_TEST_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/test-server.sh"
        SABREL_PATH_CUT_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/path_cut.sh")
    sabrel_library_tests(sabrel_network_tests TIMEOUT 300 FIXTURE network_server LOCK network_server
        ENVIRONMENT "SABREL_NETWORK_SERVER_ENV=${SABREL_NETWORK_SERVER_DIR}/server.env")
endif()

# --- sabrel-run ------------------------------------------------------------------

if(SABREL_BUILD_TOOLS)
    add_executable(sabrel_script_reader_tests script_reader_tests.cpp script_text.cpp)
    target_link_libraries(sabrel_script_reader_tests PRIVATE sabrel_script_reader sabrel_test_program)
    gtest_discover_tests(sabrel_script_reader_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60
        FIXTURES_REQUIRED "${sabrel_wine}")

    # sabrel-run against the private server: its exit statuses and messages,
    # and the same results as the mariadb client from one script.
    add_library(sabrel_incomplete SHARED incomplete_library.cpp)
    if(MINGW)
        target_link_options(sabrel_incomplete PRIVATE -static-libgcc -static-libstdc++)
    endif()
    add_test(NAME sabrel_run_statuses_and_messages
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/sabrel_run_cli.sh"
                $<TARGET_FILE:sabrel-run> $<TARGET_FILE:sabrel_incomplete>)
    add_test(NAME sabrel_run_leaves_what_the_mariadb_client_leaves
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/sabrel_run_e2e.sh"
                $<TARGET_FILE:sabrel-run> "${CMAKE_CURRENT_SOURCE_DIR}/data/e2e.sql")
    set(environment "${SABREL_SERVER_TEST_ENV}")
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        # The scripts run sabrel-run.exe through the emulator too.
        list(APPEND environment "SABREL_RUN_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
    endif()
    set_tests_properties(sabrel_run_statuses_and_messages sabrel_run_leaves_what_the_mariadb_client_leaves
        PROPERTIES FIXTURES_REQUIRED server ENVIRONMENT "${environment}"
        LABELS tool TIMEOUT 300)
    # Why a connect failed, against the private server that offers TLS on
    # 127.0.0.1: the test makes accounts there that set the commonest traps.
    add_test(NAME sabrel_run_says_why_a_connect_failed
        COMMAND ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/sabrel_run_connect_reasons.sh"
                $<TARGET_FILE:sabrel-run>)
    list(FILTER environment EXCLUDE REGEX "^SABREL_TEST_SERVER_ENV=")
    list(APPEND environment "SABREL_TEST_SERVER_ENV=${PROJECT_BINARY_DIR}/tls-server-offered/server.env")
    set_tests_properties(sabrel_run_says_why_a_connect_failed
        PROPERTIES FIXTURES_REQUIRED tls_servers ENVIRONMENT "${environment}"
        LABELS tool TIMEOUT 120)

    # What the server receives from sabrel-run and from `mariadb --force` for
    # the same scripts, in order, read from the general log of a private
    # server of their own: small cases for each rule, and real scripts, which
    # scripts/client-corpus.sh gathers from MariaDB's Debian packages.
    if(NOT CMAKE_CROSSCOMPILING)
        set(corpus "${PROJECT_BINARY_DIR}/client-corpus")
        set(server_scripts fill_help_tables.sql maria_add_gis_sp_bootstrap.sql
            mysql_performance_tables.sql mysql_sys_schema.sql mysql_system_tables.sql
            mysql_system_tables_data.sql mysql_test_data_timezone.sql mysql_test_db.sql)
        # All of the suite's SQL scripts but odbc_oracle.sql, written for
        # another database's client (its CONNECT is that client's).
        set(suite_scripts main/mysql_delimiter.sql main/mysql_delimiter_source.sql
            main/mysql_delimiter_19799.sql main/delimiter_case_mdev_10728.sql
            main/mysql_comments.sql include/mtr_check.sql include/mtr_warnings.sql
            include/set_binlog_format_mixed.sql include/set_binlog_format_row.sql
            include/set_binlog_format_statement.sql std_data/init_file_longline_3816.sql
            plugin/connect/connect/t/odbc_postgresql.sql
            plugin/spider/spider/bugfix/t/mdev_27233.sql
            plugin/spider/spider/bugfix/t/mdev_28218_init_file.sql
            plugin/spider/spider/bugfix/t/mdev_28218_mixed.sql
            plugin/spider/spider/bugfix/t/udf_mysql_func_early_init_file.sql)
        add_test(NAME client_corpus_gathered
            COMMAND ${sabrel_script} "${PROJECT_SOURCE_DIR}/scripts/client-corpus.sh" "${corpus}"
                    ${server_scripts})
        set_tests_properties(client_corpus_gathered PROPERTIES FIXTURES_SETUP client_corpus
            TIMEOUT 600)
        sabrel_test_server(client_server "${PROJECT_BINARY_DIR}/client-server" client_server PRIVATE)
        set(differential ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/client_differential.sh"
            $<TARGET_FILE:sabrel-run>)
        add_test(NAME sabrel_run_sends_what_the_mariadb_client_sends_small_cases
            COMMAND ${differential} "${CMAKE_CURRENT_SOURCE_DIR}/data/client"
                    commands.sql comments.sql sources.sql quit.sql windows.sql dump.sql)
        add_test(NAME sabrel_run_sends_what_the_mariadb_client_sends_server_scripts
            COMMAND ${differential} "${corpus}/server" ${server_scripts})
        add_test(NAME sabrel_run_sends_what_the_mariadb_client_sends_test_suite_scripts
            COMMAND ${differential} "${corpus}/mysql-test" ${suite_scripts})
        # Schemas that other projects ship in Debian, with stored routines and
        # triggers: ZoneMinder's, with its update scripts whose chunks hold a
        # DROP TRIGGER and a CREATE TRIGGER each, and FreeRADIUS's.
        add_test(NAME sabrel_run_leaves_what_the_mariadb_client_leaves_debian_schemas
            COMMAND ${differential} "${corpus}/debian"
                    zoneminder/updates.sql freeradius/main/mysql/schema.sql
                    freeradius/main/mysql/process-radacct.sql freeradius/ippool/mysql/schema.sql
                    freeradius/ippool/mysql/procedure.sql freeradius/ippool-dhcp/mysql/procedure.sql)
        set_tests_properties(sabrel_run_sends_what_the_mariadb_client_sends_small_cases
            sabrel_run_sends_what_the_mariadb_client_sends_server_scripts
            sabrel_run_sends_what_the_mariadb_client_sends_test_suite_scripts
            sabrel_run_leaves_what_the_mariadb_client_leaves_debian_schemas
            PROPERTIES FIXTURES_REQUIRED "client_server;client_corpus" RESOURCE_LOCK client_server
            LABELS tool TIMEOUT 600
            ENVIRONMENT "SABREL_TEST_SERVER_ENV=${PROJECT_BINARY_DIR}/client-server/server.env")
    endif()
endif()

# --- the bindings ------------------------------------------------------------------

# Each binding's example against the private server, where its language runs
# here (SABREL_TEST_BINDINGS empty or AUTO), always (ON) or never (OFF). They
# load the library into Python, Mono and LuaJIT, which a sanitizer or cross
# build cannot serve.
set(bindings_wanted "${SABREL_TEST_BINDINGS}")
if(SABREL_SANITIZE OR CMAKE_CROSSCOMPILING)
    if(bindings_wanted STREQUAL "ON")
        message(FATAL_ERROR "SABREL_TEST_BINDINGS=ON needs a native build without sanitizers: "
                            "Python, Mono and LuaJIT cannot load this one's library")
    endif()
    set(bindings_wanted OFF)
endif()
if(NOT bindings_wanted STREQUAL "OFF")
    set(required "")
    if(bindings_wanted STREQUAL "ON")
        set(required REQUIRED)
    endif()
    find_program(SABREL_PYTHON NAMES python3 ${required})
    find_program(SABREL_MCS NAMES mcs ${required})
    find_program(SABREL_MONO NAMES mono ${required})
    find_program(SABREL_LUAJIT NAMES luajit ${required})
    set(bindings "${PROJECT_SOURCE_DIR}/bindings")
    set(driver ${sabrel_script} "${CMAKE_CURRENT_SOURCE_DIR}/binding_test.sh")
    set(binding_tests binding_c)
    add_test(NAME binding_c COMMAND ${driver} c $<TARGET_FILE:sabrel-c-example>)
    if(SABREL_PYTHON)
        add_test(NAME binding_python COMMAND ${driver} python
            "${SABREL_PYTHON}" "${bindings}/python/example.py")
        list(APPEND binding_tests binding_python)
    endif()
    if(SABREL_LUAJIT)
        add_test(NAME binding_lua COMMAND ${driver} lua
            sh -c "cd '${bindings}/lua' && exec '${SABREL_LUAJIT}' example.lua \"$@\"" lua)
        list(APPEND binding_tests binding_lua)
    endif()
    if(SABREL_MCS AND SABREL_MONO)
        # C#: compiled with Mono's compiler, then run.
        set(csharp_example "${CMAKE_CURRENT_BINARY_DIR}/sabrel-csharp-example.exe")
        add_custom_command(OUTPUT "${csharp_example}"
            COMMAND "${SABREL_MCS}" -nologo -warnaserror -out:${csharp_example}
                    "${bindings}/csharp/Sabrel.cs" "${bindings}/csharp/Example.cs"
            DEPENDS "${bindings}/csharp/Sabrel.cs" "${bindings}/csharp/Example.cs"
            COMMENT "Compiling the C# example with mcs")
        add_custom_target(sabrel_csharp_example ALL DEPENDS "${csharp_example}")
        add_test(NAME binding_csharp COMMAND ${driver} csharp "${SABREL_MONO}" "${csharp_example}")
        list(APPEND binding_tests binding_csharp)
    endif()
    set_tests_properties(${binding_tests} PROPERTIES
        FIXTURES_REQUIRED server LABELS binding TIMEOUT 120
        ENVIRONMENT "${SABREL_SERVER_TEST_ENV};SABREL_LIBRARY=$<TARGET_FILE:Sabrel>;PYTHONPATH=${bindings}/python;LD_LIBRARY_PATH=$<TARGET_FILE_DIR:Sabrel>")
endif()
