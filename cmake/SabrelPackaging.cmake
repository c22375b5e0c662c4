# The release archive, made by cpack from the install:
#   sabrel-VERSION-linux-x86_64.tar.gz   libSabrel.so; its client library comes from the system
#   sabrel-VERSION-windows-x86.zip       Sabrel.dll, 32-bit, Connector/C inside
#   sabrel-VERSION-windows-x64.zip       the same, 64-bit
# Each unpacks to one folder of its name, with the install's files and, at its
# top, README.txt for host authors (from docs/release-readme.txt), LICENSE.txt
# and, on Windows, licenses/ for the client library inside the DLL. Windows
# texts have CRLF line ends. Binaries are stripped.

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(bits 32)
        set(platform windows-x86)
    else()
        set(bits 64)
        set(platform windows-x64)
    endif()
    set(SABREL_RELEASE_PLATFORM "Windows, ${bits}-bit")
    set(SABREL_RELEASE_CONTENTS "  bin\\Sabrel.dll        the library (${bits}-bit), with MariaDB Connector/C inside
  bin\\sabrel-run.exe    the reference host: sends SQL scripts through the library
  lib\\libSabrel.dll.a   import library, for MinGW programs that link it directly
  include\\sabrel.h      the declarations, with each function's contract
  share\\sabrel\\bindings Python, C#, LuaJIT and C bindings, each one small file
  licenses\\            the client library's license, source and patch")
    set(SABREL_RELEASE_PLACEMENT "Copy bin\\Sabrel.dll wherever your host loads extensions from: beside
its .exe, or a folder of its own, loaded by full path. No other file goes
with it: the client library, its authentication plugins (MySQL 8's
caching_sha2_password among them) and TLS (Windows' own Schannel) are inside,
and it needs no runtime DLL. Its bitness must be your program's: a ${bits}-bit
program needs this ${bits}-bit Sabrel.dll, and loading the other one fails
with error 193 ('not a valid Win32 application'). Error 126 ('module not
found') means that the path given to LoadLibrary names no file.")
    set(SABREL_RELEASE_TRY
        "  bin\\sabrel-run.exe 127.0.0.1#user#password#database 3306 script.sql")
    configure_file("${PROJECT_SOURCE_DIR}/docs/release-client-library.txt"
        "${PROJECT_BINARY_DIR}/release/client-library.txt" @ONLY)
    file(READ "${PROJECT_BINARY_DIR}/release/client-library.txt" SABREL_RELEASE_CLIENT_LIBRARY)
else()
    set(platform linux-${CMAKE_SYSTEM_PROCESSOR})
    set(SABREL_RELEASE_PLATFORM "Linux ${CMAKE_SYSTEM_PROCESSOR}")
    set(SABREL_RELEASE_CONTENTS "  lib/libSabrel.so*     the library; it loads the system's MariaDB Connector/C
  bin/sabrel-run        the reference host: sends SQL scripts through the library
  include/sabrel.h      the declarations, with each function's contract
  lib/cmake/Sabrel, lib/pkgconfig/sabrel.pc   for find_package(Sabrel) and pkg-config
  share/sabrel/bindings Python, C#, LuaJIT and C bindings, each one small file")
    set(SABREL_RELEASE_PLACEMENT "Load lib/libSabrel.so.${PROJECT_VERSION_MAJOR} with dlopen, or link against lib/libSabrel.so.
It needs MariaDB Connector/C 3 (libmariadb.so.3) from the system:
  Debian, Ubuntu:        apt-get install libmariadb3
  Fedora, RHEL, Rocky:   dnf install mariadb-connector-c
  openSUSE:              zypper install libmariadb3
  Arch:                  pacman -S mariadb-libs
  Alpine:                apk add mariadb-connector-c")
    set(SABREL_RELEASE_TRY
        "  SABREL_SETTINGS='127.0.0.1#user#password#database' bin/sabrel-run - 3306 script.sql")
    set(SABREL_RELEASE_CLIENT_LIBRARY "")
endif()

set(texts "${PROJECT_BINARY_DIR}/release/texts")
configure_file("${PROJECT_SOURCE_DIR}/docs/release-readme.txt" "${texts}/README.txt" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${texts}/LICENSE.txt" COPYONLY)
if(WIN32)
    file(MAKE_DIRECTORY "${texts}/licenses")
    file(COPY_FILE "${MariaDB_ROOT}/COPYING.LIB" "${texts}/licenses/libmariadb-COPYING.LIB.txt")
    file(COPY_FILE "${MariaDB_ROOT}/connector-c.patch" "${texts}/licenses/connector-c.patch")
    file(COPY_FILE "${PROJECT_BINARY_DIR}/release/client-library.txt"
        "${texts}/licenses/libmariadb-SOURCE.txt")
    file(GLOB_RECURSE windows_texts "${texts}/*.txt")
    foreach(text IN LISTS windows_texts)
        file(READ "${text}" content)
        string(REPLACE "\r\n" "\n" content "${content}")
        string(REPLACE "\n" "\r\n" content "${content}")
        file(WRITE "${text}" "${content}")
    endforeach()
endif()
# The texts go into the archive only, not into an install on a system.
file(WRITE "${PROJECT_BINARY_DIR}/release/install-texts.cmake"
    "file(INSTALL \"${texts}/\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")\n")

set(CPACK_PACKAGE_NAME sabrel)
set(CPACK_PACKAGE_VENDOR Sabrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "sabrel-${PROJECT_VERSION}-${platform}")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(extension zip)
else()
    set(CPACK_GENERATOR TGZ)
    set(extension tar.gz)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_SCRIPTS "${PROJECT_BINARY_DIR}/release/install-texts.cmake")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_SOURCE_DIR}/dist")
set(SABREL_PACKAGE_FILE "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${extension}")
include(CPack)
