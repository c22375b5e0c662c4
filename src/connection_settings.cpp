#include "connection_settings.h"

#include <cstring>
#include <new>

#ifdef _WIN32
#define strtok_r strtok_s  // same contract, the scan position is the caller's
#endif

namespace sabrel {

bool split_settings(const char* text, Settings& settings) {
    const std::size_t length = std::strlen(text);
    settings.copy.reset(new (std::nothrow) char[length + 1]);
    if (!settings.copy) return false;
    std::memcpy(settings.copy.get(), text, length + 1);
    // The scan position lives on this stack frame, so that connects on other
    // threads cannot disturb it.
    char* scan = nullptr;
    settings.host = strtok_r(settings.copy.get(), "#", &scan);
    settings.user = strtok_r(nullptr, "#", &scan);
    settings.password = strtok_r(nullptr, "#", &scan);
    settings.database = strtok_r(nullptr, "#", &scan);
    return true;
}

bool is_loopback(const char* host) {
    return !host || std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0 ||
           std::strcmp(host, "::1") == 0;
}

void set_connection_options(MYSQL* mysql, const char* host) {
    // No statement, and no server answering one, may make the library read a
    // file of the host's and send it (LOAD DATA LOCAL INFILE).
    const unsigned int local_infile = 0;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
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

}  // namespace sabrel
