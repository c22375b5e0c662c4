// A plain Windows host, loading an extension's DLL as most hosts do: by its
// full path, with LoadLibraryW and no altered search path, whatever folder
// it runs from. It binds the exports by ordinal and by name, sees that both
// give the same functions, and sends two rows.
//
// usage: plain_host DLL SETTINGS PORT TABLE
// Exit status: 0 rows sent; 2 usage; 3 the DLL did not load or lacks an
// export; 4 the connect failed.
#include "sabrel.h"

#include <windows.h>

#include <shellapi.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 5) {
        std::fprintf(stderr, "usage: plain_host DLL SETTINGS PORT TABLE\n");
        return 2;
    }
    HMODULE module = LoadLibraryW(argv[1]);
    if (!module) {
        std::fprintf(stderr, "plain_host: LoadLibraryW(%ls) failed: error %lu\n", argv[1],
                     GetLastError());
        return 3;
    }
    const char* const names[] = {"sbMySQL_Init", "sbMySQL_Polacz", "sbMySQL_WyslijZapytanie",
                                 "sbMySQL_Free"};
    FARPROC functions[4];
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        functions[ordinal - 1] = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
        if (!functions[ordinal - 1] ||
            functions[ordinal - 1] != GetProcAddress(module, names[ordinal - 1])) {
            std::fprintf(stderr, "plain_host: ordinal %u is not %s\n", ordinal, names[ordinal - 1]);
            return 3;
        }
    }
    const auto init = reinterpret_cast<sbMySQL_Init_fn>(reinterpret_cast<void*>(functions[0]));
    const auto connect = reinterpret_cast<sbMySQL_Polacz_fn>(reinterpret_cast<void*>(functions[1]));
    const auto send =
        reinterpret_cast<sbMySQL_WyslijZapytanie_fn>(reinterpret_cast<void*>(functions[2]));
    const auto free = reinterpret_cast<sbMySQL_Free_fn>(reinterpret_cast<void*>(functions[3]));

    const auto narrow = [](const wchar_t* text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string out(size > 0 ? size - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
        return out;
    };
    const std::string settings = narrow(argv[2]);
    const int port = std::atoi(narrow(argv[3]).c_str());
    const std::string table = narrow(argv[4]);

    const double handle = init();
    if (connect(handle, settings.c_str(), port) == 0.0) {
        free(handle);
        std::fprintf(stderr, "plain_host: the connect failed\n");
        return 4;
    }
    for (const char* id : {"1", "2"}) {
        send(handle, ("INSERT INTO " + table + " VALUES (" + id + ")").c_str());
    }
    free(handle);
    std::printf("plain_host: sent 2 rows through %ls\n", argv[1]);
    return 0;
}
