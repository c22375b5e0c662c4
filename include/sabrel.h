/*
 * Sabrel: send SQL statements to a MySQL-compatible server from any host
 * that can call plain C functions with doubles, 32-bit integers and strings.
 *
 * A host never holds a pointer. Each connection object of the MySQL client
 * library reaches it as a double, the connection handle: the object's address
 * as a whole number. 0.0 is the failure value of every export that returns a
 * handle. The library keeps no record of the handles it gave out, so it can
 * only refuse numbers that no call could have returned (0, negatives, NaN,
 * infinities, too large); any other number must be a live handle.
 *
 * Order of calls for one connection:
 *     sbMySQL_Init, sbMySQL_Polacz, any number of sbMySQL_WyslijZapytanie,
 *     sbMySQL_Free.
 * The handle belongs to the host from sbMySQL_Init until sbMySQL_Free, whatever
 * the calls in between returned. Any number of handles may exist at once; one
 * handle must not be used by two threads at the same time.
 *
 * Dropped connections. A server restart, a KILL, the server's wait_timeout
 * (8 hours by default) or a statement over its max_allowed_packet ends a
 * connection. Built against MariaDB Connector/C, the next statement on the
 * handle finds it gone before sending, connects again with the same settings
 * and is sent. A statement that was already on its way when the connection
 * broke is not sent again, since the server may have run it. A reconnected
 * handle is a fresh session: session variables, USE, temporary tables, user
 * variables and prepared statements of the old one are gone.
 * Inside a transaction (BEGIN or START TRANSACTION until COMMIT or ROLLBACK),
 * or while autocommit is off, there is no reconnect: the rest of the
 * transaction would commit piece by piece outside it. A handle that loses its
 * connection there sends nothing more, and drops every statement, until it is
 * freed. Built against the MySQL client library, which deprecates reconnecting
 * and prints a warning when asked to, the library never reconnects: every
 * dropped connection stays dropped until sbMySQL_Free.
 *
 * The exports use the C calling convention (cdecl) and undecorated names on
 * every platform, so that hosts written in any language can bind them by name.
 */
#ifndef SABREL_H
#define SABREL_H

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
 *   settings  "host#user#password#database". The string is changed in place:
 *             the '#' after each field that is used becomes NUL, so pass a
 *             writable copy and do not reuse it for a second connect. Runs of
 *             '#' count as one and leading '#' are skipped, so an empty field
 *             moves the later ones up. No field can hold '#'.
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
 * A server that does not answer is given up on after 10 seconds.
 * Returns the handle without its fraction when connected, 0.0 when not (the
 * reason is not reported). After 0.0 the object still exists: free it, or try
 * again. An object that is already connected refuses a second connect with
 * 0.0 and stays connected. A null settings pointer returns 0.0.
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
 * The call waits as long as the statement runs: there is no read or write
 * timeout, since a statement may rightly take minutes, so a server that
 * freezes holds the calling thread. A connection that was dropped is made
 * again first, as described at the top of this file.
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
