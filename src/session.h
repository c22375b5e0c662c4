// A connection's session, and what the bridge does when the server drops it.
//
// A session holds state that statements depend on: session variables, user
// variables, an open transaction. A dropped connection takes all of it along,
// and a new connection starts with none. So the bridge follows that state as
// the host changes it (the server reports each change when asked to) and
// gives it to the new session before the host's next statement runs; an
// open transaction is replayed whole, or else kept from committing in part.
// What the server cannot be asked to restore (temporary tables, table and
// named locks, prepared statements) stops the handle instead.
//
// The record hangs off the client library's own connection object
// (MARIADB_OPT_USERDATA) and dies with it: the bridge keeps no table.
#pragma once

#include "connection_settings.h"
#include "statement.h"

#include <mysql.h>

namespace sabrel {

// After a successful connect: the socket's bounds, session tracking, and the
// record of the session. Without a record the handle sends as the client
// library does, and never reconnects.
void begin_session(MYSQL* mysql);

// Whether the handle holds a session that was not stopped; a stopped one is
// forgotten, and the object made new, so that it can be connected again.
bool has_live_session(MYSQL* mysql);

// Sends one of the host's statements. Its results are read and dropped.
void send_statement(MYSQL* mysql, const char* text, const Scan& scan);

// Before mysql_close: frees the record.
void end_session(MYSQL* mysql);

}  // namespace sabrel
