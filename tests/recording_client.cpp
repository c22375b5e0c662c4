#include "recording_client.h"

#include <map>
#include <mutex>
#include <set>

namespace recording {
namespace {

struct State {
    std::mutex lock;
    Calls calls;
    bool fail_connects = false;
    std::optional<std::uintptr_t> next_init;
    std::set<MYSQL*> owned;  // objects made here, released by mysql_close
    std::map<MYSQL*, Options> options;
};

State& state() {
    static State s;
    return s;
}

Field field(const char* text) {
    return text ? Field(text) : std::nullopt;
}

}  // namespace

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    for (MYSQL* mysql : s.owned) delete mysql;
    s.owned.clear();
    s.options.clear();
    s.calls = Calls{};
    s.fail_connects = false;
    s.next_init.reset();
}

Calls calls() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.calls;
}

void fail_connects() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.fail_connects = true;
}

void next_init_returns(std::uintptr_t address) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.next_init = address;
}

}  // namespace recording

extern "C" {

MYSQL* STDCALL mysql_init(MYSQL* mysql) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!mysql && s.next_init) {
        mysql = reinterpret_cast<MYSQL*>(*s.next_init);
        s.next_init.reset();
    } else if (!mysql) {
        mysql = new MYSQL();
        s.owned.insert(mysql);
    }
    s.calls.inits.push_back(mysql);
    return mysql;
}

MYSQL* STDCALL mysql_real_connect(MYSQL* mysql, const char* host, const char* user,
                                  const char* passwd, const char* db, unsigned int port,
                                  const char* unix_socket, unsigned long client_flag) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.connects.push_back(
        {mysql, recording::field(host), recording::field(user), recording::field(passwd),
         recording::field(db), recording::field(unix_socket), port, client_flag, s.options[mysql]});
    return s.fail_connects ? nullptr : mysql;
}

int STDCALL mysql_real_query(MYSQL* mysql, const char* q, unsigned long length) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.queries.push_back({mysql, q, length, std::string(q, length)});
    return 0;
}

int STDCALL mysql_options(MYSQL* mysql, enum mysql_option option, const void* arg) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.options.push_back(option);
    // As the client library reads them: these two as my_bool, the others as
    // unsigned int.
    const bool flag = option == MYSQL_OPT_RECONNECT || option == MYSQL_OPT_SSL_VERIFY_SERVER_CERT;
    s.options[mysql][option] =
        flag ? *static_cast<const my_bool*>(arg) : *static_cast<const unsigned int*>(arg);
    return 0;
}

// Recorded as the option it stands for, so that a connect shows whether TLS
// was asked for.
int STDCALL mysql_ssl_set(MYSQL* mysql, const char*, const char*, const char*, const char*,
                          const char*) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.options.push_back(MYSQL_OPT_SSL_ENFORCE);
    s.options[mysql][MYSQL_OPT_SSL_ENFORCE] = 1;
    return 0;
}

// Every connection is idle in autocommit mode, and no call fails.
my_bool mariadb_get_infov(MYSQL*, enum mariadb_value value, void* arg, ...) {
    if (value != MARIADB_CONNECTION_SERVER_STATUS) return 1;
    *static_cast<unsigned int*>(arg) = SERVER_STATUS_AUTOCOMMIT;
    return 0;
}
unsigned int STDCALL mysql_errno(MYSQL*) {
    return 0;
}

// A statement without results: nothing to read.
MYSQL_RES* STDCALL mysql_use_result(MYSQL*) {
    return nullptr;
}
void STDCALL mysql_free_result(MYSQL_RES*) {}
int STDCALL mysql_next_result(MYSQL*) {
    return -1;
}

void STDCALL mysql_close(MYSQL* mysql) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.closes.push_back(mysql);
    s.options.erase(mysql);
    if (s.owned.erase(mysql)) delete mysql;
}

}  // extern "C"
