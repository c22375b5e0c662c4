"""Sabrel for Python hosts: ctypes over the library's four exports.

The contract of each export is in include/sabrel.h; this module only gives
it Python's shape:

    from sabrel import Connection
    with Connection("127.0.0.1#app#secret#shop", 3306) as db:
        db.execute("INSERT INTO visits (page) VALUES ('home')")

Statements go one way: execute() returns nothing, whatever the server did.
"""

import ctypes
import os
import sys

__all__ = ["Connection", "SabrelError", "load_library"]


class SabrelError(Exception):
    """The library could not be loaded, or a connection could not be made."""


def _default_names():
    if sys.platform == "win32":
        return ["Sabrel.dll"]
    if sys.platform == "darwin":
        return ["libSabrel.dylib"]
    return ["libSabrel.so.0", "libSabrel.so"]


def load_library(path=None):
    """Loads the library: `path`, else $SABREL_LIBRARY, else the system's search."""
    candidates = [path] if path else ([os.environ["SABREL_LIBRARY"]]
                                      if os.environ.get("SABREL_LIBRARY") else _default_names())
    errors = []
    for candidate in candidates:
        try:
            library = ctypes.CDLL(candidate)
            break
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    else:
        raise SabrelError("cannot load the Sabrel library (set SABREL_LIBRARY to its path): "
                          + "; ".join(errors))
    # cdecl everywhere, so CDLL (not WinDLL) on Windows too.
    library.sbMySQL_Init.argtypes = []
    library.sbMySQL_Init.restype = ctypes.c_double
    library.sbMySQL_Polacz.argtypes = [ctypes.c_double, ctypes.c_char_p, ctypes.c_int32]
    library.sbMySQL_Polacz.restype = ctypes.c_double
    library.sbMySQL_WyslijZapytanie.argtypes = [ctypes.c_double, ctypes.c_char_p]
    library.sbMySQL_WyslijZapytanie.restype = ctypes.c_int32
    library.sbMySQL_Free.argtypes = [ctypes.c_double]
    library.sbMySQL_Free.restype = ctypes.c_double
    return library


class Connection:
    """One connection handle: made by the constructor, ended by close()."""

    def __init__(self, settings, port, library=None, encoding="utf-8"):
        self._library = library or load_library()
        self._encoding = encoding
        self._handle = self._library.sbMySQL_Init()
        if self._handle == 0.0:
            raise SabrelError("the client library could not make a connection object")
        if self._library.sbMySQL_Polacz(self._handle, settings.encode(encoding), port) == 0.0:
            self.close()
            host = settings.split("#", 1)[0] or "localhost"
            raise SabrelError(f"could not connect to {host}:{port} "
                              "(the library reports no reason: check the settings and the server)")

    def execute(self, statement):
        """Sends one statement. Nothing comes back, also when it failed."""
        if self._handle == 0.0:
            raise SabrelError("the connection is closed")
        self._library.sbMySQL_WyslijZapytanie(self._handle, statement.encode(self._encoding))

    def close(self):
        if self._handle != 0.0:
            self._library.sbMySQL_Free(self._handle)
            self._handle = 0.0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
