/*
 * Replaces the C client functions with recorders. Each call appends what it was given to one
 * shared State, under a single mutex, and tests read a copy through calls(). Objects made by
 * mysql_init are kept in `owned` until mysql_close or reset deletes them. Options and userdata are
 * kept per object until close. Tests call reset, may call fail_connects or next_init_returns, run
 * the bridge, and then inspect calls(); queries and results always look like an idle autocommit
 * connection with no rows.
 */
#include "recording_client.h"

#include <cstdarg>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace recording {
namespace {

// Every function here takes `lock` before touching any field, so calls from several threads are
// recorded in a single order.
struct State {
    std::mutex lock;
    Calls calls;
    bool fail_connects = false;
    // Used by only the next mysql_init(nullptr), which clears it after taking it.
    std::optional<std::uintptr_t> next_init;
    std::set<MYSQL*> owned;  // objects made here, released by mysql_close
    // Holds the options set on each object so far; each Connect copies the map, so a later
    // mysql_options call does not change a recorded connect.
    std::map<MYSQL*, Options> options;
    // Keys are copied into std::string, so the caller's key buffer need not outlive the call.
    std::map<MYSQL*, std::map<std::string, void*>> userdata;
};

State& state() {
    static State s;
    return s;
}

// Keeps null apart from empty: null gives nullopt, while "" gives an empty string.
Field field(const char* text) {
    return text ? Field(text) : std::nullopt;
}

}  // namespace

// Frees only objects in `owned`; an address from next_init_returns never enters it, so it is never
// deleted.
void reset() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    for (MYSQL* mysql : s.owned) delete mysql;
    s.owned.clear();
    s.options.clear();
    s.userdata.clear();
    s.calls = Calls{};
    s.fail_connects = false;
    s.next_init.reset();
}

// Returns a copy taken under the lock, so a test can inspect it while other threads go on
// recording.
Calls calls() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.calls;
}

// Stays set until reset: each later connect is still recorded but returns null.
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

// A caller's own object is recorded and returned as it is. With null, a pending next_init address
// is handed out once; otherwise a new MYSQL is allocated, marked free_me and added to `owned`.
// Every case is appended to `inits`.
MYSQL* STDCALL mysql_init(MYSQL* mysql) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!mysql && s.next_init) {
        mysql = reinterpret_cast<MYSQL*>(*s.next_init);
        s.next_init.reset();
    } else if (!mysql) {
        mysql = new MYSQL();
        mysql->free_me = 1;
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
    // Indexing s.options gives an object that was never given options an empty map rather than
    // failing.
    s.calls.connects.push_back(
        {mysql, recording::field(host), recording::field(user), recording::field(passwd),
         recording::field(db), recording::field(unix_socket), port, client_flag, s.options[mysql]});
    return s.fail_connects ? nullptr : mysql;
}

int STDCALL mysql_real_query(MYSQL* mysql, const char* q, unsigned long length) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    // Keeps both the pointer and a copy of exactly `length` bytes, so q = "SELECT 1;" with length
    // 8 records bytes "SELECT 1".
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
    // A repeated option overwrites this value, while calls.options still lists every call.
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

// Only the bridge's own data: the key names a pointer.
int mysql_optionsv(MYSQL* mysql, enum mysql_option option, ...) {
    // Any other option fails with 1 and leaves nothing recorded.
    if (option != MARIADB_OPT_USERDATA) return 1;
    va_list arguments;
    va_start(arguments, option);
    const char* key = va_arg(arguments, const char*);
    void* data = va_arg(arguments, void*);
    va_end(arguments);
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    // Setting the same key again replaces the stored pointer.
    s.userdata[mysql][key] = data;
    return 0;
}
// The key comes in `arg` and the output pointer comes as the first variadic argument. An unknown
// object or key writes null and still returns 0.
int mysql_get_optionv(MYSQL* mysql, enum mysql_option option, void* arg, ...) {
    if (option != MARIADB_OPT_USERDATA) return 1;
    va_list arguments;
    va_start(arguments, arg);
    void** data = va_arg(arguments, void**);
    va_end(arguments);
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    const auto& entries = s.userdata[mysql];
    const auto found = entries.find(static_cast<const char*>(arg));
    *data = found == entries.end() ? nullptr : found->second;
    return 0;
}

// Every connection stays up, idle in autocommit mode, with no socket to look
// at; no statement fails, returns rows or changes the session.
my_socket STDCALL mysql_get_socket(MYSQL*) {
    return MARIADB_INVALID_SOCKET;
}
my_bool mariadb_get_infov(MYSQL*, enum mariadb_value value, void* arg, ...) {
    // Only the server status is answered, with only the autocommit bit set, so the bridge sees no
    // open transaction; any other value fails with 1.
    if (value != MARIADB_CONNECTION_SERVER_STATUS) return 1;
    *static_cast<unsigned int*>(arg) = SERVER_STATUS_AUTOCOMMIT;
    return 0;
}
my_bool STDCALL mariadb_reconnect(MYSQL*) {
    return 1;
}
unsigned int STDCALL mysql_errno(MYSQL*) {
    return 0;
}
my_ulonglong STDCALL mysql_affected_rows(MYSQL*) {
    return 0;
}
my_ulonglong STDCALL mysql_insert_id(MYSQL*) {
    return 0;
}
int STDCALL mysql_session_track_get_first(MYSQL*, enum enum_session_state_type, const char**,
                                          size_t*) {
    // Returning 1 reports that no session state change was tracked, so the bridge's loop over
    // changes ends at once.
    return 1;
}
int STDCALL mysql_session_track_get_next(MYSQL*, enum enum_session_state_type, const char**,
                                         size_t*) {
    return 1;
}
MYSQL_RES* STDCALL mysql_use_result(MYSQL*) {
    return nullptr;
}
MYSQL_RES* STDCALL mysql_store_result(MYSQL*) {
    return nullptr;
}
MYSQL_ROW STDCALL mysql_fetch_row(MYSQL_RES*) {
    return nullptr;
}
MYSQL_FIELD* STDCALL mysql_fetch_fields(MYSQL_RES*) {
    return nullptr;
}
void STDCALL mysql_free_result(MYSQL_RES*) {}
int STDCALL mysql_next_result(MYSQL*) {
    // -1 means no further result sets follow.
    return -1;
}

// The object's options and userdata are dropped in all cases. Only objects made here and still
// marked free_me are deleted, so a caller's own MYSQL or a next_init address is recorded but left
// alone. Erasing the object from `owned` first keeps reset from deleting it a second time.
void STDCALL mysql_close(MYSQL* mysql) {
    auto& s = recording::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.closes.push_back(mysql);
    s.options.erase(mysql);
    s.userdata.erase(mysql);
    if (s.owned.count(mysql) && mysql->free_me) {
        s.owned.erase(mysql);
        delete mysql;
    }
}

}  // extern "C"
