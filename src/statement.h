// What the bridge reads from the text of a host's statement. It never parses
// SQL: it looks at the first keywords and at a few byte patterns, enough to
// know what a dropped session would take with it.
#pragma once

#include <cstddef>

namespace sabrel {

struct Scan {
    std::size_t length = 0;  // up to the first NUL
    // ":=", or "@name" right after INTO: the statement may set user
    // variables without the server saying so.
    bool assigns_user_variables = false;
    // GET_LOCK(: the session may now hold a named lock.
    bool takes_named_lock = false;
};

// One pass over the text, at about the speed of strlen.
Scan scan(const char* text);

// The statement's kind, from its first keywords (comments skipped, the text
// of /*! ... */ read as it is run).
enum class Verb {
    other,
    set,                   // SET, but not the two below
    set_autocommit,        // SET ... autocommit ...
    set_role,              // SET ROLE
    use,                   // USE
    call,                  // CALL
    prepare,               // PREPARE
    create_temporary,      // CREATE [OR REPLACE] TEMPORARY TABLE
    drop_temporary,        // DROP TEMPORARY TABLE
    deallocate,            // DEALLOCATE PREPARE, DROP PREPARE
    lock_tables,           // LOCK TABLE(S), FLUSH ... WITH READ LOCK
    unlock_tables,         // UNLOCK TABLE(S)
    ends_transaction,      // COMMIT, ROLLBACK (not TO a savepoint), BEGIN, START,
                           // and the statements that commit implicitly
    stays_in_transaction,  // data and reads: INSERT, UPDATE, DELETE, REPLACE,
                           // SELECT, DO, WITH, VALUES, TABLE, SAVEPOINT,
                           // RELEASE, ROLLBACK TO, SHOW, DESCRIBE, EXPLAIN
};

Verb verb(const char* text, std::size_t length);

}  // namespace sabrel
