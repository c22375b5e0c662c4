// The MariaDB server the server tests run against, and direct client-library
// connections of the tests' own for setting up and checking effects.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TestServer {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string database;
    // A user with all rights, only on the private servers; empty for others.
    std::string admin_user;
    std::string admin_password;

    // "host#user#password#database" as a writable, NUL-terminated buffer.
    std::vector<char> settings() const;
};

// From SABREL_TEST_HOST, _PORT, _USER, _PASSWORD and _DATABASE when all are
// set, else from the file that the private server's start script wrote
// (named by SABREL_TEST_SERVER_ENV). On failure `why` says what is missing.
bool load_test_server(TestServer& server, std::string& why);
// From a file that the private server's start script wrote.
bool load_server_file(const std::string& path, TestServer& server, std::string& why);

struct MysqlCloser {
    void operator()(MYSQL* mysql) const { mysql_close(mysql); }
};
using Connection = std::unique_ptr<MYSQL, MysqlCloser>;

// A connection of the test's own, straight through the client library;
// null when it fails (`why` then holds the client library's message).
Connection connect_directly(const TestServer& server, std::string& why);

// A file in the system's temporary folder holding `contents`; its path.
std::string temporary_file(const std::string& contents);

// The connection object behind a bridge handle.
inline MYSQL* object_of(double handle) {
    return reinterpret_cast<MYSQL*>(static_cast<std::uintptr_t>(handle));
}

// Waits up to ten seconds for a condition that the server reaches on its own.
bool eventually(const std::function<bool()>& condition);

// Tests that need the server: fail (never skip) when it cannot be reached.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Where the server's settings come from.
    virtual bool load(TestServer& server, std::string& why) {
        return load_test_server(server, why);
    }

    // Over the test's own connection: runs a statement, or fetches the first
    // value of its first row ("" for NULL or no row).
    void run(const std::string& sql);
    std::string query_value(const std::string& sql);
    bool server_has_connection(unsigned long id);
    // Ends the library's session behind `handle` from the server's side
    // (KILL CONNECTION, as the same user) and waits until it is gone.
    void kill_session(double handle);

    // A handle from the library, connected to the test server.
    double connected_handle();

    // A table of the test's own, created empty now and dropped afterwards.
    void use_table(const std::string& name, const std::string& columns);
    std::string ids() { return query_value("SELECT GROUP_CONCAT(id ORDER BY id) FROM " + table_); }
    // `text` with each "{t}" made the table's name.
    std::string with_table(std::string text) const;

    TestServer server_;
    Connection own_;  // the test's own connection, for setting up and checking
    std::string table_;
};
