/*
 * Carries out sabrel-run's operating-system needs with POSIX and Linux calls: dlopen and dlsym
 * load the library, /proc/self/exe places the default search beside the program, realpath gives a
 * file's identity and stat picks out regular files.
 */
#include "platform.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace sabrel::platform {

Module open_module(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // first call; RTLD_LOCAL keeps the library's symbols out of later loads.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_symbol(Module module, const char* name) {
    return dlsym(module, name);
}

std::string load_error(const std::string&) {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

std::vector<std::string> default_library_paths(const std::string& library_file,
                                               const std::string& relative_libdir) {
    std::vector<char> path(4096);
    // readlink writes no NUL terminator, hence the explicit length; when it fails the program's
    // directory is taken to be ./.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    std::string directory = "./";
    if (length > 0) {
        const std::string full(path.data(), static_cast<std::size_t>(length));
        directory = full.substr(0, full.rfind('/') + 1);
    }
    return {directory + library_file, directory + relative_libdir + "/" + library_file};
}

std::FILE* temporary_file() {
    return std::tmpfile();
}

std::string file_identity(const std::string& path) {
    char full[PATH_MAX];
    return realpath(path.c_str(), full) ? std::string(full) : path;
}

bool is_regular_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool is_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

void read_standard_input_as_bytes() {}

}  // namespace sabrel::platform
