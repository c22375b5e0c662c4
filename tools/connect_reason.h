// Why a connect through the library failed. The library reports nothing but
// 0.0, so sabrel-run connects once more itself, through the same client
// library with the same settings and options, and reads its answer; for the
// commonest traps one more connect tells them apart.
#pragma once

#include <string>

namespace sabrel {

struct ConnectReason {
    bool connected = false;  // the direct connect succeeded: nothing to tell
    unsigned int code = 0;   // the server's or the client library's error
    std::string message;     // in their words
    std::string hint;        // what it most likely means, or empty
};

ConnectReason find_connect_reason(const char* settings, unsigned int port);

}  // namespace sabrel
