# Finds MariaDB Connector/C, the one client library Sabrel is built against:
# pkg-config's libmariadb where it is at hand, else a search for mysql.h and
# the library under the mariadb suffixes.
#
# Result: the imported target MariaDB::Connector, with MariaDB_FOUND and
# MariaDB_VERSION. MariaDB_ROOT names an install prefix to take before any
# other. With MariaDB_STATIC the static library is taken (libmariadbclient.a),
# with the system libraries it needs on Windows.

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT CMAKE_CROSSCOMPILING AND NOT MariaDB_STATIC)
    pkg_check_modules(PC_MariaDB QUIET libmariadb)
endif()

if(MariaDB_STATIC)
    set(_mariadb_names mariadbclient libmariadbclient)
else()
    set(_mariadb_names mariadb libmariadb)
endif()

# A prefix named by MariaDB_ROOT is searched as it is, before anything else:
# a cross build would otherwise look for it inside its target's sysroot.
if(MariaDB_ROOT)
    set(_mariadb_root_only PATHS "${MariaDB_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_path(MariaDB_INCLUDE_DIR NAMES mysql.h PATH_SUFFIXES include/mariadb include
        ${_mariadb_root_only})
    find_library(MariaDB_LIBRARY NAMES ${_mariadb_names} PATH_SUFFIXES lib lib/mariadb
        ${_mariadb_root_only})
endif()
find_path(MariaDB_INCLUDE_DIR NAMES mysql.h HINTS ${PC_MariaDB_INCLUDEDIRS} PATH_SUFFIXES mariadb)
find_library(MariaDB_LIBRARY NAMES ${_mariadb_names}
    HINTS ${PC_MariaDB_LIBDIR} ${PC_MariaDB_LIBRARY_DIRS} PATH_SUFFIXES mariadb)

set(MariaDB_VERSION ${PC_MariaDB_VERSION})
if(NOT MariaDB_VERSION AND MariaDB_INCLUDE_DIR AND EXISTS "${MariaDB_INCLUDE_DIR}/mariadb_version.h")
    file(STRINGS "${MariaDB_INCLUDE_DIR}/mariadb_version.h" _mariadb_version_line
         REGEX "^#define MARIADB_PACKAGE_VERSION \"")
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" MariaDB_VERSION "${_mariadb_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MariaDB
    REQUIRED_VARS MariaDB_LIBRARY MariaDB_INCLUDE_DIR
    VERSION_VAR MariaDB_VERSION
    REASON_FAILURE_MESSAGE "install MariaDB Connector/C (Debian: libmariadb-dev) or set MariaDB_ROOT")

if(MariaDB_FOUND AND NOT TARGET MariaDB::Connector)
    add_library(MariaDB::Connector UNKNOWN IMPORTED)
    set_target_properties(MariaDB::Connector PROPERTIES
        IMPORTED_LOCATION "${MariaDB_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${MariaDB_INCLUDE_DIR}")
    if(MariaDB_STATIC AND WIN32)
        # What Connector/C itself links: sockets, the registry, paths, and
        # Schannel with its certificates and hashes.
        set_target_properties(MariaDB::Connector PROPERTIES INTERFACE_LINK_LIBRARIES
            "ws2_32;advapi32;shlwapi;crypt32;secur32;bcrypt")
    endif()
endif()
mark_as_advanced(MariaDB_INCLUDE_DIR MariaDB_LIBRARY)
