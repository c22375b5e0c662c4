// The bridge: the four exports over the MySQL client library.
//
// The host holds a connection object only as a double, the object's address
// read as a whole number. The library keeps no table of handles, no globals
// and no code that runs at load or unload; what it follows of a connection's
// session hangs off the client library's own object (session.cpp).

#include "connection_settings.h"
#include "sabrel.h"
#include "session.h"
#include "statement.h"

#include <mysql.h>

#include <cstdint>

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

SABREL_API double SABREL_CALL sbMySQL_Polacz(double handle, const char* settings, int32_t port) {
    MYSQL* mysql = to_object(handle);
    // The client library would take a port beyond 65535 modulo 65536 and
    // connect to a server the host never named.
    if (!mysql || !settings || port < 0 || port > 65535) return 0.0;
    // An object connects once; a second connect is refused and the first
    // connection carries on. One that a drop stopped is connected afresh.
    if (sabrel::has_live_session(mysql)) return 0.0;
    sabrel::Settings s;
    if (!sabrel::split_settings(settings, s)) return 0.0;
    sabrel::set_connection_options(mysql, s.host);
    if (!mysql_real_connect(mysql, s.host, s.user, s.password, s.database,
                            static_cast<unsigned int>(port), nullptr, 0)) {
        return 0.0;
    }
    sabrel::begin_session(mysql);
    return to_handle(mysql);
}

SABREL_API int32_t SABREL_CALL sbMySQL_WyslijZapytanie(double handle, const char* statement) {
    MYSQL* mysql = to_object(handle);
    if (!mysql || !statement) return 0;
    sabrel::send_statement(mysql, statement, sabrel::scan(statement));
    return 0;
}

SABREL_API double SABREL_CALL sbMySQL_Free(double handle) {
    if (MYSQL* mysql = to_object(handle)) {
        sabrel::end_session(mysql);
        mysql_close(mysql);
    }
    return 0.0;
}

}  // extern "C"
