// The bridge: each export is a short sequence of MySQL client library calls.
//
// The host holds a connection object only as a double, the object's address
// read as a whole number. The library keeps nothing between calls: no table of
// handles, no globals, no code that runs at load or unload.

#include "sabrel.h"

#include <errmsg.h>
#include <mysql.h>

#include <cstdint>
#include <cstring>

#ifdef _WIN32
#define strtok_r strtok_s  // same contract, the scan position is the caller's
#endif

namespace {

// A double holds every whole number below 2^53 exactly, and no address of a
// 32-bit target reaches 2^32. Handles are kept below this bound so that the
// number a host holds always converts back to the very same address.
constexpr std::uint64_t kHandleBound =
    sizeof(void*) > 4 ? std::uint64_t{1} << 53 : std::uint64_t{1} << 32;

double to_handle(const MYSQL* mysql) {
    return static_cast<double>(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(mysql)));
}

// Drops the fraction and returns the address, or null for any number that no
// sbMySQL_Init could have returned: NaN, infinities, a whole part below 1 or
// at or above the bound. The comparisons are written so that NaN fails them.
MYSQL* to_object(double handle) {
    if (!(handle >= 1.0 && handle < static_cast<double>(kHandleBound))) return nullptr;
    return reinterpret_cast<MYSQL*>(static_cast<std::uintptr_t>(static_cast<std::int64_t>(handle)));
}

struct Settings {
    const char* host;
    const char* user;
    const char* password;
    const char* database;
};

// "host#user#password#database", split in place by the rules of strtok: runs
// of '#' are one separator, leading ones are skipped, a missing field is null
// and the '#' ending each field taken becomes NUL. The scan position lives on
// this stack frame, so connects on other threads cannot disturb it.
Settings split_settings(char* text) {
    char* scan = nullptr;
    Settings settings;
    settings.host = strtok_r(text, "#", &scan);
    settings.user = strtok_r(nullptr, "#", &scan);
    settings.password = strtok_r(nullptr, "#", &scan);
    settings.database = strtok_r(nullptr, "#", &scan);
    return settings;
}

#ifdef MARIADB_PACKAGE_VERSION_ID
// MariaDB Connector/C reconnects a connection that the server dropped (a
// restart, KILL, wait_timeout): before each statement it checks the socket
// and, when it is gone, connects again with the same settings and options and
// sends the statement. A statement already on its way when the connection
// broke is not sent again; the server may have run it.
//
// A reconnect is a new session. Inside a transaction, or with autocommit off,
// the statements after it would commit on their own, outside the transaction
// the host opened, so the option is switched off first. The client library
// refuses one reconnect in a transaction but then forgets why; a connection
// lost while the option was off keeps it off for good, and the handle sends
// nothing more until it is freed.
void allow_reconnect(MYSQL* mysql, bool allow) {
    const my_bool value = allow;
    mysql_options(mysql, MYSQL_OPT_RECONNECT, &value);
}

bool reconnect_is_safe(MYSQL* mysql) {
    unsigned int status = 0;
    mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_AUTOCOMMIT) && !(status & SERVER_STATUS_IN_TRANS);
}

bool connection_lost(MYSQL* mysql) {
    const unsigned int error = mysql_errno(mysql);
    return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST;
}

// Sends one statement, reconnecting first only where that cannot split a
// transaction. Returns whether the server ran it.
bool send(MYSQL* mysql, const char* statement, unsigned long length) {
    if (!reconnect_is_safe(mysql)) allow_reconnect(mysql, false);
    const bool ran = mysql_real_query(mysql, statement, length) == 0;
    if (!ran && connection_lost(mysql)) return false;  // off stays off
    if (reconnect_is_safe(mysql)) allow_reconnect(mysql, true);
    return ran;
}
#else
// The MySQL client library deprecates reconnecting and prints a warning when
// asked to. The bridge never writes to the host's output, so against that
// library a dropped connection stays dropped until sbMySQL_Free.
void allow_reconnect(MYSQL*, bool) {}

bool send(MYSQL* mysql, const char* statement, unsigned long length) {
    return mysql_real_query(mysql, statement, length) == 0;
}
#endif

// A connect that gets no answer (a dropped request, a server that accepts and
// never speaks) gives up after this long instead of holding the host's thread
// for the operating system's minutes.
constexpr unsigned int kConnectTimeoutSeconds = 10;

// The host field as written: these three, and an absent host (the client
// library's "localhost"), never leave the machine.
bool is_loopback(const char* host) {
    return !host || std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0 ||
           std::strcmp(host, "::1") == 0;
}

// Set before every connect; a reconnect keeps them.
void set_connection_options(MYSQL* mysql, const char* host) {
    // No statement, and no server answering one, may make the library read a
    // file of the host's and send it (LOAD DATA LOCAL INFILE).
    const unsigned int local_infile = 0;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
    allow_reconnect(mysql, true);
    // Statements and rows that cross a network are encrypted whenever the
    // server offers TLS; one that offers none is still reached in clear. The
    // settings cannot name a CA, so certificates are not verified: this keeps
    // out readers of the traffic, not a man in the middle. Client libraries
    // that verify by default (Connector/C 3.4) would otherwise refuse servers
    // that 3.3 reaches. On the machine itself TLS buys nothing and costs
    // about a fifth of a statement's time, so loopback stays in clear.
    const my_bool verify = 0;
    mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (!is_loopback(host)) mysql_ssl_set(mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The client library refuses every further command on a connection while a
// statement's results are unread, so each one is read and dropped: row by row
// without keeping the rows (use, not store), and every result of a statement
// that returns several, such as a CALL.
void discard_results(MYSQL* mysql) {
    do {
        if (MYSQL_RES* result = mysql_use_result(mysql)) mysql_free_result(result);
    } while (mysql_next_result(mysql) == 0);
}

}  // namespace

extern "C" {

SABREL_API double SABREL_CALL sbMySQL_Init(void) {
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql) return 0.0;
    if (reinterpret_cast<std::uintptr_t>(mysql) >= kHandleBound) {
        // A double would round this address; never hand out a handle that
        // names a different object.
        mysql_close(mysql);
        return 0.0;
    }
    return to_handle(mysql);
}

SABREL_API double SABREL_CALL sbMySQL_Polacz(double handle, char* settings, int32_t port) {
    MYSQL* mysql = to_object(handle);
    // The client library would take a port beyond 65535 modulo 65536 and
    // connect to a server the host never named.
    if (!mysql || !settings || port < 0 || port > 65535) return 0.0;
    const Settings s = split_settings(settings);
    set_connection_options(mysql, s.host);
    if (!mysql_real_connect(mysql, s.host, s.user, s.password, s.database,
                            static_cast<unsigned int>(port), nullptr, 0)) {
        return 0.0;
    }
    return to_handle(mysql);
}

SABREL_API int32_t SABREL_CALL sbMySQL_WyslijZapytanie(double handle, const char* statement) {
    MYSQL* mysql = to_object(handle);
    if (!mysql || !statement) return 0;
    if (send(mysql, statement, std::strlen(statement))) discard_results(mysql);
    return 0;
}

SABREL_API double SABREL_CALL sbMySQL_Free(double handle) {
    if (MYSQL* mysql = to_object(handle)) mysql_close(mysql);
    return 0.0;
}

}  // extern "C"
