# Finds the MySQL client library: MariaDB Connector/C first, then the MySQL
# one. pkg-config, where present, points the search at the right place; a
# plain header and library search covers platforms without it.
#
# Result: the imported target MySQL::MySQL, plus MySQL_FOUND,
# MySQL_INCLUDE_DIR, MySQL_LIBRARY and MySQL_VERSION.
# Point MySQL_ROOT at an install prefix to pick one of several.

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT CMAKE_CROSSCOMPILING)
    pkg_search_module(PC_MySQL QUIET libmariadb mysqlclient)
endif()

find_path(MySQL_INCLUDE_DIR
    NAMES mysql.h
    HINTS ${PC_MySQL_INCLUDEDIRS}
    PATH_SUFFIXES mariadb mysql)
find_library(MySQL_LIBRARY
    NAMES mariadb libmariadb mysqlclient libmysql
    HINTS ${PC_MySQL_LIBDIR} ${PC_MySQL_LIBRARY_DIRS}
    PATH_SUFFIXES mariadb mysql)

set(MySQL_VERSION ${PC_MySQL_VERSION})
if(NOT MySQL_VERSION AND MySQL_INCLUDE_DIR AND EXISTS "${MySQL_INCLUDE_DIR}/mariadb_version.h")
    file(STRINGS "${MySQL_INCLUDE_DIR}/mariadb_version.h" version_line
         REGEX "^#define MARIADB_PACKAGE_VERSION \"")
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" MySQL_VERSION "${version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MySQL
    REQUIRED_VARS MySQL_LIBRARY MySQL_INCLUDE_DIR
    VERSION_VAR MySQL_VERSION
    REASON_FAILURE_MESSAGE "install MariaDB Connector/C (Debian: libmariadb-dev) or set MySQL_ROOT")

if(MySQL_FOUND AND NOT TARGET MySQL::MySQL)
    add_library(MySQL::MySQL UNKNOWN IMPORTED)
    set_target_properties(MySQL::MySQL PROPERTIES
        IMPORTED_LOCATION "${MySQL_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${MySQL_INCLUDE_DIR}")
endif()
mark_as_advanced(MySQL_INCLUDE_DIR MySQL_LIBRARY)
