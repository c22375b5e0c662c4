#include "connect_reason.h"

#include "connection_settings.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>

namespace sabrel {
namespace {

struct Attempt {
    MYSQL* mysql = nullptr;  // connected, or null
    unsigned int code = 0;
    std::string message;

    Attempt() = default;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() {
        if (mysql) mysql_close(mysql);
    }
};

// A connect as the library makes it; `tls` asks for TLS where the library
// would not (on loopback).
void connect(const Settings& s, const char* password, const char* database, unsigned int port,
             bool tls, Attempt& attempt) {
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql) {
        attempt.code = CR_OUT_OF_MEMORY;
        attempt.message = "out of memory";
        return;
    }
    set_connection_options(mysql, s.host);
    if (tls) mysql_ssl_set(mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mysql_real_connect(mysql, s.host, s.user, password, database, port, nullptr, 0)) {
        attempt.mysql = mysql;
        return;
    }
    attempt.code = mysql_errno(mysql);
    attempt.message = mysql_error(mysql);
    mysql_close(mysql);
}

// The account the server gave a connection, as 'user'@'host'.
std::string current_account(MYSQL* mysql) {
    std::string account;
    if (mysql_query(mysql, "SELECT CURRENT_USER()") != 0) return account;
    if (MYSQL_RES* result = mysql_store_result(mysql)) {
        MYSQL_ROW row = mysql_fetch_row(result);
        if (row && row[0]) {
            const std::string text = row[0];
            const std::size_t at = text.rfind('@');
            if (at != std::string::npos) {
                account = "'" + text.substr(0, at) + "'@'" + text.substr(at + 1) + "'";
            }
        }
        mysql_free_result(result);
    }
    return account;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string user_name(const Settings& s) {
    return s.user ? s.user : "the default user";
}

// For a server's refusal of the account: one more connect to tell the traps
// apart. Empty when none applies.
std::string account_trap(const Settings& s, unsigned int port) {
    // On the machine itself the library uses no TLS; an account or server
    // that requires it refuses the connect as if the password were wrong.
    if (is_loopback(s.host)) {
        Attempt tls;
        connect(s, s.password, s.database, port, true, tls);
        if (tls.mysql) {
            return "With TLS this connect succeeds: the account requires TLS, or the server "
                   "has require_secure_transport on, and the library uses no TLS to "
                   "localhost, 127.0.0.1 or ::1. Connect by another of the server's "
                   "addresses, or lift the requirement.";
        }
    }
    // An anonymous account for a host that matches this machine more closely
    // than the user's own account (''@'localhost' against 'app'@'%') takes the
    // connection, and the user's password is wrong for it. Without a password
    // the same user then gets in, as the anonymous account (asking for no
    // database, on which an anonymous account seldom has rights).
    if (s.password && s.user) {
        Attempt anonymous;
        connect(s, nullptr, nullptr, port, false, anonymous);
        if (anonymous.mysql) {
            const std::string account = current_account(anonymous.mysql);
            if (account.rfind("''@", 0) == 0) {
                return "The anonymous account " + account +
                       " takes this connection: the server picks the account whose host "
                       "matches most closely, whatever the user name, and it matches more "
                       "closely than the account of " +
                       user_name(s) + " (as '" + user_name(s) + "'@'%'). Drop it (DROP USER " +
                       account + ") or give " + user_name(s) + " an account for that host.";
            }
        }
    }
    return "Check the user and the password (the second and third fields). The server "
           "picks the account whose host matches most closely: an account for this "
           "machine, even an anonymous one (''@'localhost'), wins over 'user'@'%'.";
}

std::string hint_for(const Attempt& failed, const Settings& s, unsigned int port) {
    switch (failed.code) {
        case ER_ACCESS_DENIED_ERROR:
        case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
            return account_trap(s, port);
        case ER_DBACCESS_DENIED_ERROR:
            return "The database (the fourth field) does not exist, or this account has no "
                   "rights on it: the server does not tell an account which.";
        case ER_BAD_DB_ERROR:
            return "The database (the fourth field) does not exist on this server: create it, "
                   "or name another.";
        case ER_HOST_NOT_PRIVILEGED:
            return "The server has no account for connections from this machine's address.";
        case CR_UNKNOWN_HOST:
            return "The host name (the first field) does not resolve: check its spelling.";
        case CR_SSL_CONNECTION_ERROR:
            return "TLS could not be set up: off the machine the library asks for TLS whenever "
                   "the server offers it.";
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_LOST:
            if (contains(failed.message, "socket")) {
                return "The host 'localhost' (or an empty one) means the Unix socket, not TCP, "
                       "and the port is not used: write 127.0.0.1 as the host to reach the "
                       "server's TCP port.";
            }
            return "Nothing answered at " + std::string(s.host ? s.host : "localhost") + " port " +
                   (port ? std::to_string(port) : "3306 (port 0)") +
                   ": check that the server runs and listens on that address and port, and that "
                   "no firewall is in the way.";
        default:
            return "";
    }
}

}  // namespace

ConnectReason find_connect_reason(const char* settings, unsigned int port) {
    ConnectReason reason;
    Settings s;
    if (!split_settings(settings, s)) {
        reason.message = "out of memory";
        return reason;
    }
    Attempt attempt;
    connect(s, s.password, s.database, port, false, attempt);
    if (attempt.mysql) {
        reason.connected = true;
        return reason;
    }
    reason.code = attempt.code;
    reason.message = attempt.message;
    reason.hint = hint_for(attempt, s, port);
    return reason;
}

}  // namespace sabrel
