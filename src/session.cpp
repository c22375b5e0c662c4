#include "session.h"

#include "socket.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace sabrel {
namespace {

using Clock = std::chrono::steady_clock;

// The statement that finds the server gone waits this long for it (a
// restart, a failover), trying again every kRetryPause.
constexpr std::chrono::seconds kWaitForServer{10};
constexpr std::chrono::milliseconds kRetryPause{250};
// Past that wait the server stays away: each later statement tries once,
// briefly, and not before this many times the last try's length has gone by.
// Statements in between are dropped at once, so a long outage holds the
// host's thread for a fifth of it at most.
constexpr unsigned int kLaterTrySeconds = 2;
constexpr int kLaterTrySpacing = 4;
// A cut transaction is replayed only when its statements fit this.
constexpr std::size_t kReplayLimit = std::size_t{1} << 20;

// The server reports every change of session state.
constexpr char kTracking[] =
    "session_track_system_variables='*', session_track_state_change=ON, "
    "session_track_schema=ON";

struct Variable {
    std::string name;
    std::string value;  // as SQL: a number, a quoted string, an introduced hex string
};

// What a new session must be given to be the old one.
struct State {
    std::vector<Variable> system;  // in the order the host last set them
    std::vector<Variable> user;
};

struct Logged {
    std::string text;
    bool known = true;  // false for a statement cut on its way: its outcome was never seen
    unsigned int error = 0;
    my_ulonglong affected_rows = 0;
    my_ulonglong insert_id = 0;
};

// State that the server cannot be asked to restore.
enum Held : unsigned int {
    kTemporaryTables = 1u << 0,
    kPreparedStatements = 1u << 1,
    kTableLocks = 1u << 2,
    kNamedLocks = 1u << 3,
    kRole = 1u << 4,
    kUntrackedChange = 1u << 5,  // a change the server did not report
    kUnknownChange = 1u << 6,    // a change the server reported without saying what
};

struct Session {
    State state;
    bool tracked = false;  // the server reports changes of session state
    unsigned int held = 0;
    bool stopped = false;  // dropped with held state: nothing is sent until a new connect

    // The host's open transaction, and what a new session needs to replay it.
    bool in_transaction = false;
    bool replayable = true;
    std::vector<Logged> log;
    std::size_t log_bytes = 0;
    State at_begin;

    // The connection is gone and not yet back.
    bool down = false;
    Clock::time_point down_since;
    Clock::time_point next_try;
};

constexpr char kUserdataKey[] = "sabrel.session";

Session* session_of(MYSQL* mysql) {
    void* data = nullptr;
    mysql_get_optionv(mysql, MARIADB_OPT_USERDATA, const_cast<char*>(kUserdataKey), &data);
    return static_cast<Session*>(data);
}

bool attach(MYSQL* mysql, Session* session) {
    return mysql_optionsv(mysql, MARIADB_OPT_USERDATA, const_cast<char*>(kUserdataKey),
                          static_cast<void*>(session)) == 0;
}

// --- talking to the server ---------------------------------------------------

// The client library refuses every further command on a connection while a
// statement's results are unread, so each one is read and dropped: row by row
// without keeping the rows (use, not store), and every result of a statement
// that returns several, such as a CALL. Returns the last result's count of
// affected rows, which asking for the next result resets.
my_ulonglong discard_results(MYSQL* mysql) {
    my_ulonglong affected_rows = 0;
    do {
        if (MYSQL_RES* result = mysql_use_result(mysql)) mysql_free_result(result);
        affected_rows = mysql_affected_rows(mysql);
    } while (mysql_next_result(mysql) == 0);
    return affected_rows;
}

// The server refused the statement and closed the connection: it ran nothing.
bool is_refused_and_closed(unsigned int error) {
    return error >= ER_NET_PACKET_TOO_LARGE && error <= ER_NET_WRITE_INTERRUPTED;
}

// Errors after which the connection is gone.
bool connection_error(unsigned int error) {
    switch (error) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SSL_CONNECTION_ERROR:
        case CR_SERVER_LOST_EXTENDED:
        case ER_SERVER_SHUTDOWN:
        case ER_CONNECTION_KILLED:
            return true;
        default:
            return is_refused_and_closed(error);
    }
}

enum class Outcome { done, refused, lost };

// Every statement of the bridge's own starts so, for whoever reads the
// server's logs and process list.
std::string own(const std::string& sql) {
    return "/* sabrel */ " + sql;
}

// Why a statement of the bridge's own failed: the connection went, or the
// server refused it.
Outcome failure(MYSQL* mysql) {
    return connection_error(mysql_errno(mysql)) ? Outcome::lost : Outcome::refused;
}

// A statement of the bridge's own.
Outcome run(MYSQL* mysql, const std::string& sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) == 0) discard_results(mysql);
    return mysql_errno(mysql) == 0 ? Outcome::done : failure(mysql);
}

// A query of the bridge's own and its rows, or null when it failed.
MYSQL_RES* query_rows(MYSQL* mysql, const std::string& sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) return nullptr;
    return mysql_store_result(mysql);
}

// --- SQL text -------------------------------------------------------------------

bool is_name(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

bool is_number(const std::string& text) {
    std::size_t k = text[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
        return k > start;
    };
    if (!digits()) return false;
    if (k < text.size() && text[k] == '.' && (++k, !digits())) return false;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (!digits()) return false;
    }
    return k == text.size();
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A value as the server reported it, as SQL that sets it again: numbers bare,
// plain words quoted, anything else as a hex string (the same under every
// sql_mode). An empty character_set_results was NULL.
std::string system_value(const std::string& name, const std::string& value) {
    if (value.empty() && name == "character_set_results") return "NULL";
    if (!value.empty() && is_number(value)) return value;
    for (const char c : value) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr("_,+-:./ ", c))) {
            return "X'" + hex_of(value) + "'";
        }
    }
    return "'" + value + "'";
}

std::string user_variable(const std::string& name) {
    std::string quoted = "@`";
    for (const char c : name) {
        quoted += c;
        if (c == '`') quoted += '`';
    }
    return quoted + "`";
}

// Changes the server reports of variables it cannot set again from its report.
bool is_one_shot(const std::string& name) {
    static const char* const names[] = {"insert_id",  "last_insert_id", "identity",
                                        "rand_seed1", "rand_seed2",     "gtid_seq_no"};
    for (const char* one_shot : names) {
        if (name == one_shot) return true;
    }
    return false;
}

// One SET that gives a new session `state`: tracking first, character sets
// before the rest (setting one resets its collation), then the variables in
// the order the host set them. Empty when there is nothing to set.
std::string restore_statement(const Session& session, const State& state) {
    std::string sql;
    const auto add = [&](const std::string& assignment) {
        sql += sql.empty() ? own("SET ") : ", ";
        sql += assignment;
    };
    if (session.tracked) add(kTracking);
    for (const bool character_sets : {true, false}) {
        for (const Variable& v : state.system) {
            if ((v.name.rfind("character_set_", 0) == 0) == character_sets) {
                add("SESSION " + v.name + " = " + system_value(v.name, v.value));
            }
        }
    }
    for (const Variable& v : state.user) add(user_variable(v.name) + " = " + v.value);
    return sql;
}

bool has_user_variable(const char* text, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k) {
        if (text[k] == '@') {
            if (k + 1 < length && text[k + 1] == '@') {
                ++k;
            } else {
                return true;
            }
        }
    }
    return false;
}

// --- following the session -----------------------------------------------------

void set_variable(std::vector<Variable>& variables, const std::string& name, std::string value) {
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [&](const Variable& v) { return v.name == name; }),
                    variables.end());
    variables.push_back({name, std::move(value)});
}

// The first value of the first row of a query of the bridge's own.
Outcome read_value(MYSQL* mysql, const std::string& sql, std::string& value) {
    MYSQL_RES* result = query_rows(mysql, sql);
    if (!result) return failure(mysql);
    MYSQL_ROW row = mysql_fetch_row(result);
    const bool found = row && row[0];
    if (found) value = row[0];
    mysql_free_result(result);
    return found ? Outcome::done : Outcome::refused;
}

// The system variables that the last statement changed, as the server reports
// them in pairs of name and value; how many it reported.
int note_system_variables(MYSQL* mysql, Session& session) {
    int reported = 0;
    bool connection_character_set = false;
    const auto type = SESSION_TRACK_SYSTEM_VARIABLES;
    const char* data = nullptr;
    std::size_t length = 0;
    for (int more = mysql_session_track_get_first(mysql, type, &data, &length); more == 0;
         more = mysql_session_track_get_next(mysql, type, &data, &length)) {
        const std::string name(data, length);
        if (mysql_session_track_get_next(mysql, type, &data, &length) != 0) break;
        const std::string value(data, length);
        ++reported;
        if (name.rfind("session_track_", 0) == 0) {
            // The server may report the bridge's own settings once more; a
            // host that narrows them hides later changes.
            if ((name == "session_track_system_variables" && value != "*") ||
                ((name == "session_track_state_change" || name == "session_track_schema") &&
                 value != "ON")) {
                session.held |= kUntrackedChange;
            }
        } else if (!is_one_shot(name)) {
            if (is_name(name)) {
                set_variable(session.state.system, name, value);
                connection_character_set |= name == "character_set_connection";
            } else {
                session.held |= kUnknownChange;
            }
        }
    }
    // SET NAMES ... COLLATE and SET CHARACTER SET change the connection's
    // collation without the server reporting it.
    if (connection_character_set) {
        std::string collation;
        if (read_value(mysql, own("SELECT @@collation_connection"), collation) == Outcome::done &&
            is_name(collation)) {
            set_variable(session.state.system, "collation_connection", collation);
        } else {
            session.held |= kUnknownChange;
        }
    }
    return reported;
}

// A user variable as SQL that sets it again to the very same value: numbers
// as the server prints them (doubles with all their digits), strings as
// their bytes in their own character set and collation.
bool user_value(MYSQL_FIELD& field, MYSQL_ROW row, std::size_t at, std::string& literal) {
    if (!row[at]) {
        literal = "NULL";
        return true;
    }
    const std::string text = row[at];
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            literal = text;
            return is_number(text);
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            literal = text.find_first_of("eE") == std::string::npos ? text + "e0" : text;
            return is_number(literal);
        default:
            break;
    }
    const char* hex = row[at + 1];
    const std::string charset = row[at + 2] ? row[at + 2] : "";
    const std::string collation = row[at + 3] ? row[at + 3] : "";
    if (!hex || !is_name(charset) || !is_name(collation)) return false;
    literal = "_" + charset + " X'" + hex + "'";
    if (charset != "binary") literal += " COLLATE " + collation;
    return true;
}

// Reads every user variable of the session back. One round trip while the
// set of names stays the same, two when it grew.
Outcome read_user_variables(MYSQL* mysql, std::vector<Variable>& user) {
    for (int round = 0; round < 2; ++round) {
        std::string sql = own("SELECT VARIABLE_NAME");
        for (const Variable& v : user) {
            const std::string name = user_variable(v.name);
            sql +=
                ", " + name + ", HEX(" + name + "), CHARSET(" + name + "), COLLATION(" + name + ")";
        }
        sql += " FROM information_schema.USER_VARIABLES";
        MYSQL_RES* result = query_rows(mysql, sql);
        if (!result) return failure(mysql);
        std::vector<std::string> names;
        std::vector<Variable> values = user;
        bool readable = true;
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (MYSQL_ROW row; (row = mysql_fetch_row(result));) {
            if (names.empty()) {
                for (std::size_t k = 0; k < values.size() && readable; ++k) {
                    readable = user_value(fields[1 + 4 * k], row, 1 + 4 * k, values[k].value);
                }
            }
            names.push_back(row[0] ? row[0] : "");
        }
        mysql_free_result(result);
        if (!readable) return Outcome::refused;
        std::vector<std::string> known;
        for (const Variable& v : user) known.push_back(v.name);
        std::sort(names.begin(), names.end());
        std::sort(known.begin(), known.end());
        if (names == known) {
            user = std::move(values);
            return Outcome::done;
        }
        user.clear();
        for (const std::string& name : names) user.push_back({name, "NULL"});
    }
    return Outcome::refused;
}

// What a statement that the server answered did to the session.
void note_session(MYSQL* mysql, Session& session, const char* text, const Scan& scan, Verb verb,
                  bool changed) {
    const int reported = changed ? note_system_variables(mysql, session) : 0;
    const bool is_set = verb == Verb::set || verb == Verb::set_autocommit;
    const bool may_set_user_variables = scan.assigns_user_variables || verb == Verb::call ||
                                        (is_set && has_user_variable(text, scan.length));
    // A SET that changed the session without a variable to show for it: one
    // the server does not report, such as after the host narrowed tracking.
    if (changed && is_set && reported == 0 && !may_set_user_variables) {
        session.held |= kUnknownChange;
    }
    if (!session.tracked && (may_set_user_variables || is_set || verb == Verb::use)) {
        session.held |= kUntrackedChange;
    }
    switch (verb) {
        case Verb::lock_tables:
            session.held |= kTableLocks;
            break;
        case Verb::unlock_tables:
            session.held &= ~kTableLocks;
            break;
        case Verb::create_temporary:
            session.held |= kTemporaryTables;
            break;
        case Verb::prepare:
            session.held |= kPreparedStatements;
            break;
        case Verb::set_role:
            session.held |= kRole;
            break;
        case Verb::call:
        case Verb::other:
            // A temporary table, a user variable, a prepared statement: the
            // server does not say which.
            if (changed) session.held |= kUnknownChange;
            break;
        default:
            break;
    }
    if (scan.takes_named_lock) session.held |= kNamedLocks;
    if (may_set_user_variables && !session.held &&
        read_user_variables(mysql, session.state.user) != Outcome::done) {
        session.held |= kUnknownChange;  // no statement may run without them
    }
}

void end_transaction(Session& session) {
    session.in_transaction = false;
    session.replayable = true;
    session.log.clear();
    session.log_bytes = 0;
}

void log_statement(Session& session, Logged entry) {
    if (!session.replayable) return;
    session.log_bytes += entry.text.size();
    if (session.log_bytes > kReplayLimit) {
        session.replayable = false;
        session.log.clear();
        return;
    }
    session.log.push_back(std::move(entry));
}

unsigned int server_status(MYSQL* mysql) {
    unsigned int status = 0;  // an error leaves the last answer's
    mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status;
}

// After a statement that the server answered, with success or an error.
void note(MYSQL* mysql, Session& session, const char* text, const Scan& scan, Verb verb,
          unsigned int status, unsigned int error, my_ulonglong affected_rows) {
    const bool changed = error == 0 && (status & SERVER_SESSION_STATE_CHANGED);
    bool in_transaction = status & SERVER_STATUS_IN_TRANS;
    const bool touches_session = changed || scan.assigns_user_variables || scan.takes_named_lock ||
                                 verb == Verb::lock_tables || verb == Verb::unlock_tables ||
                                 verb == Verb::call || !session.tracked;
    if (!in_transaction && !session.in_transaction && !touches_session) return;

    Logged entry;
    entry.error = error;
    entry.affected_rows = affected_rows;
    entry.insert_id = mysql_insert_id(mysql);
    if (in_transaction && !session.in_transaction) {
        session.at_begin = session.state;  // as it was before this statement
        session.replayable = true;
    }
    if (error == 0 && touches_session) note_session(mysql, session, text, scan, verb, changed);
    if (error == ER_LOCK_DEADLOCK) in_transaction = false;  // the server rolled it back
    if (in_transaction) {
        entry.text.assign(text, scan.length);
        log_statement(session, std::move(entry));
        session.in_transaction = true;
    } else {
        end_transaction(session);
    }
}

// --- a dropped connection ---------------------------------------------------------

// The connection broke while the statement was on its way: the server may
// have run it, so it is never sent again on its own. Inside a transaction the
// server rolled everything back when the connection went: a statement that
// keeps the transaction open is replayed with it; one that ends it (COMMIT,
// ROLLBACK, anything that commits implicitly) ended it, one way or the other;
// of anything else, or of a statement the server killed, nothing may commit.
void cut(Session& session, const char* text, const Scan& scan, unsigned int error,
         Clock::time_point started) {
    session.down = true;
    session.down_since = session.next_try = started;
    if (!session.in_transaction || is_refused_and_closed(error)) return;
    const Verb verb = sabrel::verb(text, scan.length);
    if (verb == Verb::ends_transaction) {
        end_transaction(session);
    } else if (verb == Verb::stays_in_transaction && error != ER_CONNECTION_KILLED &&
               error != ER_SERVER_SHUTDOWN) {
        Logged entry;
        entry.text.assign(text, scan.length);
        entry.known = false;
        log_statement(session, std::move(entry));
    } else {
        session.replayable = false;
    }
}

// A statement of the host's transaction that never reached the server: the
// rest of it must not commit without it.
void dropped(Session& session) {
    if (!session.in_transaction) return;
    session.replayable = false;
    session.log.clear();
}

// The transaction as the old session had it, statement by statement, each
// reporting what it reported the first time; refused when one does not.
Outcome replay(MYSQL* mysql, Session& session) {
    for (Logged& entry : session.log) {
        my_ulonglong affected_rows = ~my_ulonglong{0};
        if (mysql_real_query(mysql, entry.text.data(), entry.text.size()) == 0) {
            affected_rows = discard_results(mysql);
        }
        const unsigned int error = mysql_errno(mysql);
        if (connection_error(error) && !is_refused_and_closed(error)) return Outcome::lost;
        const my_ulonglong insert_id = mysql_insert_id(mysql);
        if (entry.known && (error != entry.error || affected_rows != entry.affected_rows ||
                            insert_id != entry.insert_id)) {
            return Outcome::refused;
        }
        entry.known = true;
        entry.error = error;
        entry.affected_rows = affected_rows;
        entry.insert_id = insert_id;
    }
    return Outcome::done;
}

// Gives a new session the old one's state, and its transaction: replayed
// whole where that is safe, otherwise opened read-only, so that the server
// refuses every write of the cut transaction until the host's own COMMIT or
// ROLLBACK ends it.
Outcome restore(MYSQL* mysql, Session& session) {
    const bool replaying = session.in_transaction && session.replayable;
    const std::string set =
        restore_statement(session, replaying ? session.at_begin : session.state);
    Outcome outcome = set.empty() ? Outcome::done : run(mysql, set);
    if (outcome != Outcome::done || !session.in_transaction) return outcome;
    if (replaying) {
        outcome = replay(mysql, session);
        if (outcome != Outcome::refused) return outcome;
        if ((outcome = run(mysql, own("ROLLBACK"))) != Outcome::done) return outcome;
        const std::string now = restore_statement(session, session.state);
        if (!now.empty() && (outcome = run(mysql, now)) != Outcome::done) return outcome;
    }
    session.replayable = false;
    session.log.clear();
    return run(mysql, own("START TRANSACTION READ ONLY"));
}

bool reconnect(MYSQL* mysql, unsigned int timeout_seconds) {
    const my_bool on = 1, off = 0;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout_seconds);
    mysql_options(mysql, MYSQL_OPT_RECONNECT, &on);
    // The client library refuses to reconnect inside a transaction. This one
    // was the old session's; restore() replays it or keeps it from committing.
    mysql->server_status &= ~SERVER_STATUS_IN_TRANS;
    const bool connected = mariadb_reconnect(mysql) == 0;
    mysql_options(mysql, MYSQL_OPT_RECONNECT, &off);
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
    if (connected) bound_silence(mysql_get_socket(mysql));
    return connected;
}

// The object is made new in place, at the same address: its connection is
// closed, and it can be connected again (the client library connects an
// object only once). The record, if one is given, is attached again; should
// that fail for want of memory, it is lost, and the object behaves as one
// that was never connected.
void make_new(MYSQL* mysql, Session* record) {
    mysql->free_me = 0;
    mysql_close(mysql);
    mysql_init(mysql);
    mysql->free_me = 1;
    if (record) attach(mysql, record);
}

// Nothing is sent until the host connects the handle again: every statement
// fails at once on the closed connection, and finds the record stopped.
void stop(MYSQL* mysql, Session& session) {
    const Session stopped_session;
    session = stopped_session;
    session.stopped = true;
    make_new(mysql, &session);
}

unsigned int seconds_until(Clock::time_point now, Clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(end - now).count();
    return static_cast<unsigned int>(std::clamp<decltype(left)>(left, 1, kConnectTimeoutSeconds));
}

// Brings the connection back with the session it had. Waits for the server
// up to kWaitForServer from the moment the connection was found gone; after
// that, tries once per call at the spacing above. False when the statement
// must be dropped: the server is away, or the session held what no new one
// can be given (then the handle stops until it is connected again).
bool recover(MYSQL* mysql, Session& session, Clock::time_point started) {
    if (session.held) {
        stop(mysql, session);
        return false;
    }
    if (!session.down) {
        session.down = true;
        session.down_since = session.next_try = started;
    }
    const Clock::time_point wait_until = session.down_since + kWaitForServer;
    for (;;) {
        const Clock::time_point tried = Clock::now();
        const bool waiting = tried < wait_until;
        if (!waiting && tried < session.next_try) return false;
        const unsigned int timeout = waiting ? seconds_until(tried, wait_until) : kLaterTrySeconds;
        const Outcome outcome = reconnect(mysql, timeout) ? restore(mysql, session) : Outcome::lost;
        const Clock::time_point ended = Clock::now();
        if (outcome == Outcome::done) {
            session.down = false;
            return true;
        }
        if (outcome == Outcome::refused) {
            stop(mysql, session);
            return false;
        }
        if (ended >= wait_until) {
            session.next_try = ended + kLaterTrySpacing * (ended - tried);
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryPause, wait_until - ended));
    }
}

// The common case, a live connection and a statement that touches nothing
// the bridge follows, costs a look at the socket and at the server's status:
// the record of the session is looked up only when something calls for it.
void send(MYSQL* mysql, Session*& session, const char* text, const Scan& scan) {
    const auto record = [&] { return session ? session : (session = session_of(mysql)); };
    const Clock::time_point started = Clock::now();
    if (socket_closed(mysql_get_socket(mysql))) {
        if (!record() || session->stopped) return;
        if (!recover(mysql, *session, started)) return dropped(*session);
    }
    for (bool again = false;; again = true) {
        const bool was_in_transaction = server_status(mysql) & SERVER_STATUS_IN_TRANS;
        if (mysql_real_query(mysql, text, static_cast<unsigned long>(scan.length)) == 0) {
            const my_ulonglong affected_rows = discard_results(mysql);
            const unsigned int status = server_status(mysql);
            const Verb verb = sabrel::verb(text, scan.length);
            const bool follow =
                was_in_transaction ||
                (status & (SERVER_STATUS_IN_TRANS | SERVER_SESSION_STATE_CHANGED)) ||
                scan.assigns_user_variables || scan.takes_named_lock ||
                (verb != Verb::stays_in_transaction && verb != Verb::ends_transaction);
            if (follow && record())
                note(mysql, *session, text, scan, verb, status, 0, affected_rows);
            return;
        }
        // Never connected, or stopped: nothing more to do.
        const unsigned int error = mysql_errno(mysql);
        if (!record() || session->stopped) return;
        if (!connection_error(error)) {
            return note(mysql, *session, text, scan, sabrel::verb(text, scan.length),
                        server_status(mysql), error, mysql_affected_rows(mysql));
        }
        if (error != CR_SERVER_GONE_ERROR) return cut(*session, text, scan, error, started);
        // Never sent: bring the connection back, then send it.
        if (again || !recover(mysql, *session, started)) {
            session->down = true;
            return dropped(*session);
        }
    }
}

}  // namespace

void begin_session(MYSQL* mysql) {
    bound_silence(mysql_get_socket(mysql));
    Session* session = new (std::nothrow) Session;
    if (!session) return;
    session->tracked = run(mysql, own("SET SESSION ") + kTracking) == Outcome::done;
    if (!attach(mysql, session)) delete session;
}

bool has_live_session(MYSQL* mysql) {
    Session* session = session_of(mysql);
    if (!session) return false;
    if (!session->stopped) return true;
    delete session;
    make_new(mysql, nullptr);
    return false;
}

void send_statement(MYSQL* mysql, const char* text, const Scan& scan) {
    Session* session = nullptr;
    try {
        send(mysql, session, text, scan);
    } catch (...) {
        if (!session) return;
        // Out of memory while following the session: what it holds is no
        // longer known, so a drop must not be repaired silently.
        session->held |= kUnknownChange;
    }
}

void end_session(MYSQL* mysql) {
    delete session_of(mysql);
}

}  // namespace sabrel
