/*
 * Carries out the same needs with Win32 and C runtime calls: LoadLibrary and GetProcAddress for
 * the library, the system's temporary folder for copies, a lowercased full path for a file's
 * identity, and binary mode for standard input.
 */
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

namespace sabrel::platform {

// An absolute path, as hosts load an extension's DLL. Sabrel.dll needs no
// DLL beside it, so no search path is altered.
Module open_module(const std::string& path) {
    char full[MAX_PATH];
    // GetFullPathNameA returns the length without the NUL, or the size it would need when the
    // buffer is too small; on either failure the path is loaded as given.
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    const char* name = length == 0 || length >= MAX_PATH ? path.c_str() : full;
    return reinterpret_cast<Module>(LoadLibraryA(name));
}

void* find_symbol(Module module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string load_error(const std::string& path) {
    // Read first: FormatMessageA and GetFileAttributesA below may overwrite the last error.
    const DWORD error = GetLastError();
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text ? text : "";
    LocalFree(text);
    // System messages end in a period and a line break; trimming them lets the number follow the
    // text directly, as in "...could not be found (error N)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    message += " (error " + std::to_string(error) + ")";
    const bool exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (error == ERROR_MOD_NOT_FOUND) {
        message += exists ? "; the file is there, but a DLL it needs is not: Sabrel.dll needs "
                            "none but Windows' own, so this is not a Sabrel.dll of this release"
                          : "; there is no file at that path";
    } else if (error == ERROR_BAD_EXE_FORMAT) {
        message += sizeof(void*) == 4 ? "; this 32-bit program needs the 32-bit Sabrel.dll"
                                      : "; this 64-bit program needs the 64-bit Sabrel.dll";
    }
    return message;
}

// Installs put Sabrel.dll beside the program, in bin.
std::vector<std::string> default_library_paths(const std::string& library_file,
                                               const std::string&) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full(path, length);
    return {full.substr(0, full.find_last_of("\\/") + 1) + library_file};
}

// The C runtime's tmpfile() writes to the root of the drive, which ordinary
// users may not.
std::FILE* temporary_file() {
    char directory[MAX_PATH + 1], path[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    // With 0 as its third argument, GetTempFileNameA creates an empty file of a unique name with
    // the prefix sbr; w+ reopens it for reading and writing, and the runtime's T and D flags keep
    // it short-lived and delete it on close. errno is set so a caller's strerror has a reason.
    if (length == 0 || length > MAX_PATH || !GetTempFileNameA(directory, "sbr", 0, path)) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path, "w+bTD");
}

std::string file_identity(const std::string& path) {
    char full[_MAX_PATH];
    if (!_fullpath(full, path.c_str(), sizeof full)) return path;
    std::string id(full);
    for (char& c : id) {
        // Windows paths ignore case, so ASCII letters are lowercased and slashes made backslashes:
        // C:/Work/A.sql and c:\work\a.sql give one identity.
        c = c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return id;
}

bool is_regular_file(const std::string& path) {
    struct _stat64 status;
    return _stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

bool is_terminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

void read_standard_input_as_bytes() {
    // In text mode the runtime would turn CR LF into LF and stop at Ctrl-Z; binary mode makes
    // standard input yield the same bytes as a file.
    _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace sabrel::platform
