/*
 * Sabrel: send SQL statements to a MySQL-compatible server from any host
 * that can call plain C functions with doubles, 32-bit integers and strings.
 *
 * A host never holds a pointer. Each connection object of the MySQL client
 * library (MariaDB Connector/C) reaches it as a double, the connection
 * handle: the object's address as a whole number. 0.0 is the failure value of
 * every export that returns a handle. The library keeps no record of the
 * handles it gave out, so it can only refuse numbers that no call could have
 * returned (0, negatives, NaN, infinities, too large); any other number must
 * be a live handle.
 *
 * Order of calls for one connection:
 *     sbMySQL_Init, sbMySQL_Polacz, any number of sbMySQL_WyslijZapytanie,
 *     sbMySQL_Free.
 * The handle belongs to the host from sbMySQL_Init until sbMySQL_Free, whatever
 * the calls in between returned. Any number of handles may exist at once; one
 * handle must not be used by two threads at the same time.
 *
 * DROPPED CONNECTIONS. A server restart, a failover, a KILL, the server's
 * wait_timeout (8 hours by default) or a statement over its
 * max_allowed_packet ends a connection. The next statement finds it gone,
 * connects again with the same settings, gives the new session what the old
 * one had, and is sent. What a host can count on:
 *
 * - Kept: the database of USE, the character set of SET NAMES, every session
 *   variable the host set (time_zone, sql_mode, the isolation level,
 *   autocommit, foreign_key_checks...) and every user variable, with the
 *   very value, type and collation it had. The server reports each change of
 *   session state as it happens; the library asks it to on every connection.
 * - A transaction cut by the drop (BEGIN or START TRANSACTION, or any
 *   statement while autocommit is off) never commits in part. Found before
 *   its COMMIT was sent, it is replayed whole on the new connection, when its
 *   statements take at most 1 MiB and each reports what it reported the first
 *   time (its error, rows affected, insert id); the host's COMMIT then
 *   commits all of it. Otherwise the new session opens the transaction
 *   read-only: the server refuses its writes until the host's own COMMIT or
 *   ROLLBACK ends it (or anything that commits implicitly), and later
 *   statements land again, with autocommit off again where the host had
 *   turned it off. A COMMIT cut on its way may or may not have committed.
 *   A replayed statement runs again as written: NOW() gives the new time.
 * - Not kept: temporary tables, LOCK TABLES and FLUSH ... WITH READ LOCK,
 *   named locks (GET_LOCK), prepared statements (PREPARE), SET ROLE, and
 *   changes the server reports without saying what they were (a CALL that
 *   creates a temporary table, or calls a procedure of another database;
 *   anything after the host narrowed the server's session tracking). The
 *   server cannot be asked to restore them, and statements that relied on
 *   them could do harm without them: the rows meant for a temporary table
 *   would land in the permanent table of the same name. So a session that
 *   held any of them is not connected again behind the host's back: the
 *   handle stops, and drops every statement, until the host calls
 *   sbMySQL_Polacz on it again, which connects it afresh, a new session
 *   without that state. (On a live handle sbMySQL_Polacz returns 0.0 and
 *   changes nothing, so a host may call it whenever it is about to set such
 *   state up again.) UNLOCK TABLES releases what LOCK TABLES held.
 * - A statement on its way when the connection broke may have run: outside a
 *   transaction it is not sent again; inside one it is replayed with the
 *   rest, since the server rolled the transaction back.
 * - A server that does not report changes of session state (MySQL before
 *   5.7, MariaDB before 10.2): a drop after any SET, USE, CALL or assignment
 *   of a user variable stops the handle as above.
 *
 * NETWORK FAILURES hold the calling thread for a bounded time:
 * - The statement that finds the server gone waits up to 10 s for it to come
 *   back (a restart, a failover), trying every quarter of a second. If it
 *   does not, that statement is dropped; each later one tries once, for at
 *   most 2 s, and no more often than keeps the tries to a fifth of the time;
 *   statements in between are dropped at once.
 * - A path that stops carrying packets ends the connection after about 15 s
 *   without an answer from the server's machine (TCP keepalive after 10 s of
 *   silence, and a bound on unacknowledged data), not after the operating
 *   system's minutes. A statement that runs long on a live server is never
 *   cut: there is no read timeout.
 *
 * COSTS beyond the client library's own: a look at the socket before each
 * statement; after a statement that changes session state, reading what
 * changed; after one that may set user variables (SET @v, :=, INTO @v, CALL)
 * one query to read them back, which resets what FOUND_ROWS(), ROW_COUNT()
 * and SHOW WARNINGS report; inside a transaction, a copy of each statement
 * (up to 1 MiB) for a replay. The library's own statements begin with a
 * comment that says sabrel, for whoever reads the server's logs.
 *
 * The exports use the C calling convention (cdecl) and undecorated names on
 * every platform, so that hosts written in any language can bind them by name.
 */
#ifndef SABREL_H
#define SABREL_H

/* The release this header belongs to, as MAJOR.MINOR.PATCH. */
#define SABREL_VERSION "0.2.0"

#include <stdint.h>

#if defined(_WIN32)
#define SABREL_CALL __cdecl
#if defined(SABREL_BUILDING)
#define SABREL_API /* exported through the module definition file */
#else
#define SABREL_API __declspec(dllimport)
#endif
#else
#define SABREL_CALL
#if defined(SABREL_BUILDING) && defined(__GNUC__)
#define SABREL_API __attribute__((visibility("default")))
#else
#define SABREL_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Creates a connection object, not yet connected.
 * Returns its handle, a whole number of at least 1, or 0.0 when no object
 * could be made. Every handle it returns must go to sbMySQL_Free once.
 * The first call has the client library set itself up for the process; on
 * Linux and other Unix systems that makes the whole process ignore SIGPIPE.
 */
SABREL_API double SABREL_CALL sbMySQL_Init(void);

/*
 * Connects the object to a server.
 *   handle    from sbMySQL_Init; a fraction is ignored.
 *   settings  "host#user#password#database". The string is never written; one
 *             string may serve every connect, and may sit in read-only memory.
 *             Runs of '#' count as one and leading '#' are skipped, so an empty
 *             field moves the later ones up. No field can hold '#'.
 *             A field that is not there is passed to the client library as
 *             null, and it falls back on its own defaults: host "localhost",
 *             the operating-system user's name, the password in the
 *             environment variable MYSQL_PWD, no default database.
 *             On Linux and other Unix systems the host "localhost" means the
 *             server's Unix socket and the port is ignored; write 127.0.0.1
 *             for TCP.
 *   port      TCP port, 0 to 65535; 0 means the client library's default
 *             (MYSQL_TCP_PORT from the environment, else 3306). Any other
 *             number returns 0.0 without a connect attempt.
 * A server that does not answer is given up on after 10 seconds; this first
 * connect does not wait for a server that refuses.
 * Returns the handle without its fraction when connected, 0.0 when not (the
 * reason is not reported). After 0.0 the object still exists: free it, or try
 * again. An object that is already connected refuses a second connect with
 * 0.0 and stays connected; one that a drop stopped (see DROPPED CONNECTIONS)
 * is connected afresh. A null settings pointer returns 0.0.
 * No connection lets the server read the host's files: LOAD DATA LOCAL
 * INFILE is refused, whoever asks for it.
 * TLS: for every host but "localhost", "127.0.0.1" and "::1" (as written),
 * the connection is encrypted whenever the server offers TLS, and made in
 * clear when it offers none; a reconnect makes the same choice. The server's
 * certificate is not verified (the settings cannot name a CA): this keeps
 * anyone who reads the traffic from reading statements and passwords, but
 * not an attacker who can put himself between host and server. Those three
 * loopback names stay in clear: the data never leaves the machine, and TLS
 * would cost there about a fifth of each statement's time.
 */
SABREL_API double SABREL_CALL sbMySQL_Polacz(double handle, const char* settings, int32_t port);

/*
 * Sends one SQL statement over a connected handle: the bytes up to its first
 * NUL, unchanged (not copied, escaped or re-encoded); the text is not written.
 * Statements go one way: returns 0 whether the server accepted the statement,
 * rejected it, or the connection is gone. Rows and further results that the
 * statement produces are read and dropped before it returns, so that the next
 * statement is never refused on their account; a large SELECT costs the time
 * to read it, not the memory to hold it. A null statement, or a handle that
 * sbMySQL_Init cannot have returned, returns 0 and sends nothing.
 * The call waits as long as the statement runs: there is no read timeout,
 * since a statement may rightly take minutes. A connection that was dropped
 * is made again first, and network failures are bounded, as described at the
 * top of this file.
 */
SABREL_API int32_t SABREL_CALL sbMySQL_WyslijZapytanie(double handle, const char* statement);

/*
 * Frees the object: closes its connection, if any, and releases it. The
 * handle names nothing afterwards. Returns 0.0 always.
 */
SABREL_API double SABREL_CALL sbMySQL_Free(double handle);

#ifdef __cplusplus
}
#endif

/* For hosts that load the library at run time and look the exports up by name. */
typedef double(SABREL_CALL* sbMySQL_Init_fn)(void);
typedef double(SABREL_CALL* sbMySQL_Polacz_fn)(double, const char*, int32_t);
typedef int32_t(SABREL_CALL* sbMySQL_WyslijZapytanie_fn)(double, const char*);
typedef double(SABREL_CALL* sbMySQL_Free_fn)(double);

#endif /* SABREL_H */
