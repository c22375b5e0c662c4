// How a connection is asked for: the host's settings string split into its
// fields, and the options set before every connect. sabrel-run uses the same
// code to connect directly when it has to tell a user why a connect failed.
#pragma once

#include <mysql.h>

#include <memory>

namespace sabrel {

// A connect that gets no answer (a dropped request, a server that accepts and
// never speaks) gives up after this long instead of holding the host's thread
// for the operating system's minutes.
inline constexpr unsigned int kConnectTimeoutSeconds = 10;

// "host#user#password#database", split by the rules of strtok on a private
// copy, so that the caller's string is never written: runs of '#' are one
// separator, leading ones are skipped, and a missing field is null.
struct Settings {
    std::unique_ptr<char[]> copy;
    const char* host = nullptr;
    const char* user = nullptr;
    const char* password = nullptr;
    const char* database = nullptr;
};

// False only when memory ran out.
bool split_settings(const char* text, Settings& settings);

// The host field as written: these three, and an absent host (the client
// library's "localhost"), never leave the machine.
bool is_loopback(const char* host);

// Set before every connect; a reconnect keeps them.
void set_connection_options(MYSQL* mysql, const char* host);

}  // namespace sabrel
