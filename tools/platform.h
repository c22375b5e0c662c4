// What sabrel-run needs of the operating system, each in one small place:
// platform_posix.cpp for Linux and other Unix systems, platform_windows.cpp
// for Windows. The rest of the program knows neither.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sabrel::platform {

// Loading the library, as hosts do: dlopen, LoadLibrary.
using Module = void*;
Module open_module(const std::string& path);
void* find_symbol(Module module, const char* name);
// After open_module(path) failed: the system's words for it, and what it most
// likely means.
std::string load_error(const std::string& path);
// Where the library is looked for when no --library names it: beside the
// program, then where an install puts it (RELATIVE_LIBDIR from bin).
std::vector<std::string> default_library_paths(const std::string& library_file,
                                               const std::string& relative_libdir);

// A file that goes away when it is closed; null, with errno set, on failure.
std::FILE* temporary_file();
// Where a file is, whatever path led to it, so that a cycle of sources shows.
std::string file_identity(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_terminal(std::FILE* stream);
// Scripts are read as bytes, from standard input as from files.
void read_standard_input_as_bytes();

}  // namespace sabrel::platform
