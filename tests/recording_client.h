// A stand-in for the MySQL client library that records what the bridge hands
// it. Unit tests link the bridge's object against this instead of the real
// library, to see the exact fields, lengths and pointers that crossed over.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace recording {

using Field = std::optional<std::string>;  // nullopt: the bridge passed null

// The value each option was last given on an object, read as the client
// library reads it (unsigned int or my_bool). A call of mysql_ssl_set shows as
// MYSQL_OPT_SSL_ENFORCE = 1.
using Options = std::map<mysql_option, unsigned int>;

struct Connect {
    MYSQL* mysql;
    Field host, user, password, database, unix_socket;
    unsigned int port;
    unsigned long client_flags;
    Options options;  // as they stood when the connect was made
};

struct Query {
    MYSQL* mysql;
    const char* text;  // the pointer as passed
    unsigned long length;
    std::string bytes;  // the `length` bytes at `text`
};

struct Calls {
    std::vector<MYSQL*> inits;
    std::vector<Connect> connects;
    std::vector<Query> queries;
    std::vector<MYSQL*> closes;
    std::vector<mysql_option> options;  // every mysql_options call, in order

    bool empty() const {
        return inits.empty() && connects.empty() && queries.empty() && closes.empty() &&
               options.empty();
    }
};

// Forgets every call and restores the default behaviour: mysql_init makes a
// fresh object, mysql_real_connect succeeds, mysql_real_query succeeds with
// no result set.
void reset();
Calls calls();

void fail_connects();
// The next mysql_init returns this address (never dereferenced) instead of a
// fresh object.
void next_init_returns(std::uintptr_t address);

}  // namespace recording
