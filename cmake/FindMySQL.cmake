# Finds the MySQL client library: MariaDB Connector/C first, then the MySQL
# one. pkg-config, where present, points the search at the right place; a
# plain header and library search covers platforms without it.
#
# Result: the imported target MySQL::MySQL, plus MySQL_FOUND,
# MySQL_INCLUDE_DIR, MySQL_LIBRARY and MySQL_VERSION; on Windows also
# MySQL_DLL, the client library's DLL, where it can be found.
# Point MySQL_ROOT at an install prefix to pick one of several.

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT CMAKE_CROSSCOMPILING)
    pkg_search_module(PC_MySQL QUIET libmariadb mysqlclient)
endif()

# A prefix named by MySQL_ROOT is searched as it is, before anything else:
# a cross build would otherwise look for it inside its target's sysroot.
if(MySQL_ROOT)
    set(_mysql_root_only PATHS "${MySQL_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_path(MySQL_INCLUDE_DIR NAMES mysql.h
        PATH_SUFFIXES include/mariadb include/mysql include ${_mysql_root_only})
    find_library(MySQL_LIBRARY NAMES mariadb libmariadb mysqlclient libmysql
        PATH_SUFFIXES lib lib/mariadb lib/mysql ${_mysql_root_only})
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

# On Windows the import library's DLL, so that tests and packages can put it
# beside the programs that need it.
if(WIN32 AND MySQL_LIBRARY)
    get_filename_component(_mysql_lib_dir "${MySQL_LIBRARY}" DIRECTORY)
    find_file(MySQL_DLL NAMES libmariadb.dll libmysql.dll
        HINTS "${_mysql_lib_dir}/../bin" "${_mysql_lib_dir}/../../bin" "${_mysql_lib_dir}"
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()

if(MySQL_FOUND AND NOT TARGET MySQL::MySQL)
    if(MySQL_DLL)
        add_library(MySQL::MySQL SHARED IMPORTED)
        set_target_properties(MySQL::MySQL PROPERTIES
            IMPORTED_LOCATION "${MySQL_DLL}"
            IMPORTED_IMPLIB "${MySQL_LIBRARY}")
    else()
        add_library(MySQL::MySQL UNKNOWN IMPORTED)
        set_target_properties(MySQL::MySQL PROPERTIES IMPORTED_LOCATION "${MySQL_LIBRARY}")
    endif()
    set_target_properties(MySQL::MySQL PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${MySQL_INCLUDE_DIR}")
endif()
mark_as_advanced(MySQL_INCLUDE_DIR MySQL_LIBRARY MySQL_DLL)
