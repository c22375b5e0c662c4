// Connections that the server drops, and what the library does about them.
// These tests kill connections, change the server's global settings and
// restart it, so they run one at a time against a private server of their own.
#include "sabrel.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

class Reconnect : public ServerTest {
  public:
    using ServerTest::kill_session;  // for the table of causes below

    // Never the server of the other tests, nor one of the caller's own.
    bool load(TestServer& server, std::string& why) override {
        const char* path = std::getenv("SABREL_FAULT_SERVER_ENV");
        if (!path) {
            why = "SABREL_FAULT_SERVER_ENV is not set: run these tests through ctest";
            return false;
        }
        return load_server_file(path, server, why);
    }

    void SetUp() override {
        ServerTest::SetUp();
        if (HasFatalFailure()) return;
        connect_admin();
    }

    // A user with all rights, for global settings.
    void connect_admin() {
        TestServer admin = server_;
        admin.user = server_.admin_user;
        admin.password = server_.admin_password;
        std::string why;
        admin_ = connect_directly(admin, why);
        ASSERT_TRUE(admin_) << "the admin user of the private server: " << why;
    }

    void admin(const std::string& sql) {
        ASSERT_EQ(mysql_query(admin_.get(), sql.c_str()), 0)
            << sql << ": " << mysql_error(admin_.get());
    }

    // With wait_timeout at 2 s, the server closes the idle connection.
    void idle_past_the_timeout(double handle) {
        const unsigned long id = mysql_thread_id(object_of(handle));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_TRUE(eventually([&] { return !server_has_connection(id); }));
    }

    // Stops the server and starts it again on the same data and port; the
    // test's own connections come back, the library's handles do not know.
    void restart_server() {
        const std::string script = SABREL_TEST_SERVER_SCRIPT;
        std::string dir = std::getenv("SABREL_FAULT_SERVER_ENV");
        dir.erase(dir.rfind('/'));
        const std::string command = "'" + script + "' restart '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string why;
        own_ = connect_directly(server_, why);
        ASSERT_TRUE(own_) << why;
        connect_admin();
    }

    long global_status(const std::string& name) {
        if (mysql_query(admin_.get(), ("SHOW GLOBAL STATUS LIKE '" + name + "'").c_str()) != 0) {
            ADD_FAILURE() << mysql_error(admin_.get());
            return -1;
        }
        MYSQL_RES* result = mysql_store_result(admin_.get());
        MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        const long value = row ? std::atol(row[1]) : -1;
        if (result) mysql_free_result(result);
        return value;
    }

    void send_all(double handle, const std::vector<std::string>& statements) {
        for (const std::string& statement : statements) {
            EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, statement.c_str()), 0) << statement;
        }
    }

    std::string insert(int id) {
        return "INSERT INTO " + table_ + " VALUES (" + std::to_string(id) + ")";
    }

    Connection admin_;
};

// --- a dropped connection comes back --------------------------------------

struct DropCase {
    const char* name;
    const char* global_before_connect;  // set for new sessions, undone afterwards
    const char* global_after;
    std::function<void(Reconnect&, double)> drop;

    friend void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
};

class DroppedConnection : public Reconnect, public ::testing::WithParamInterface<DropCase> {};

// Each cause ends the server side of the connection between two statements.
// The statement after it finds the connection gone, reconnects and lands, and
// so does every one after that.
TEST_P(DroppedConnection, next_statement_reconnects_and_lands) {
    const DropCase& c = GetParam();
    use_table("sabrel_drop_"s + c.name, "id INT");
    if (c.global_before_connect) admin(c.global_before_connect);
    const double handle = connected_handle();
    const unsigned long first_session = mysql_thread_id(object_of(handle));
    send_all(handle, {insert(1)});

    c.drop(*this, handle);
    if (HasFatalFailure()) return;
    if (c.global_after) admin(c.global_after);
    send_all(handle, {insert(2), insert(3), "SELECT * FROM " + table_, insert(4)});

    EXPECT_EQ(ids(), "1,2,3,4");
    EXPECT_NE(mysql_thread_id(object_of(handle)), first_session);
    sbMySQL_Free(handle);
}

// A statement larger than the server's max_allowed_packet: the server refuses
// it and closes the connection. That statement is lost; the next lands.
void send_oversized(Reconnect&, double handle) {
    const std::string big = "DO '" + std::string(256 * 1024, 'x') + "'";
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, big.c_str()), 0);
}

const DropCase kDropCauses[] = {
    {"kill", nullptr, nullptr, [](Reconnect& t, double h) { t.kill_session(h); }},
    {"idle_timeout", "SET GLOBAL wait_timeout = 2", "SET GLOBAL wait_timeout = 28800",
     [](Reconnect& t, double h) { t.idle_past_the_timeout(h); }},
    {"statement_over_max_allowed_packet", "SET GLOBAL max_allowed_packet = 65536",
     "SET GLOBAL max_allowed_packet = 67108864", send_oversized},
#ifndef _WIN32
    // The server's start script is a shell script, which a Windows test
    // program under Wine cannot run.
    {"server_restart", nullptr, nullptr, [](Reconnect& t, double) { t.restart_server(); }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Causes, DroppedConnection, ::testing::ValuesIn(kDropCauses),
                         [](const auto& info) { return std::string(info.param.name); });

// --- never half a transaction ---------------------------------------------

class LostInTransaction : public Reconnect, public ::testing::WithParamInterface<const char*> {};

// A reconnect would run the rest of the transaction in a new session, each
// statement committing on its own. The handle stays without a connection
// instead: nothing of the transaction commits, and nothing after it.
TEST_P(LostInTransaction, nothing_of_it_or_after_it_commits) {
    use_table("sabrel_lost_in_transaction", "id INT");
    const double handle = connected_handle();
    send_all(handle, {GetParam(), insert(1)});
    kill_session(handle);
    send_all(handle, {insert(2), "COMMIT", insert(3), "COMMIT", insert(4)});

    EXPECT_EQ(ids(), "");
    EXPECT_EQ(sbMySQL_Free(handle), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Openers, LostInTransaction,
                         ::testing::Values("BEGIN", "START TRANSACTION", "SET autocommit = 0"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name) ch = std::isalnum(ch) ? ch : '_';
                             return name;
                         });

TEST_F(Reconnect, after_a_finished_transaction_the_handle_reconnects_again) {
    use_table("sabrel_after_transaction", "id INT");
    const double handle = connected_handle();
    send_all(handle, {"BEGIN", insert(1), "COMMIT"});
    kill_session(handle);
    send_all(handle, {insert(2), "BEGIN", insert(3), "ROLLBACK"});
    kill_session(handle);
    send_all(handle, {insert(4)});

    EXPECT_EQ(ids(), "1,2,4");
    sbMySQL_Free(handle);
}

// --- what never reaches a server -------------------------------------------

TEST_F(Reconnect, ports_out_of_range_fail_without_a_connection_to_any_server) {
    const std::int32_t ports[] = {-1, 65536, server_.port + 65536};
    const long connections_before = global_status("Connections");
    for (const std::int32_t port : ports) {
        const double handle = sbMySQL_Init();
        std::vector<char> settings = server_.settings();
        EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), port), 0.0) << "port " << port;
        sbMySQL_Free(handle);
    }
    EXPECT_EQ(global_status("Connections"), connections_before);
}

// The client library can read a file of the host's and send it, for a
// statement or for any server that asks; every connection refuses, also after
// a reconnect.
TEST_F(Reconnect, load_data_local_reads_no_file_of_the_host) {
    use_table("sabrel_local_infile", "id INT");
    std::string path = temporary_file("7\n8\n");
    for (char& ch : path) ch = ch == '\\' ? '/' : ch;  // a Windows path, in SQL
    const std::string load = "LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE " + table_ + " (id)";

    const double handle = connected_handle();
    send_all(handle, {load});
    kill_session(handle);
    send_all(handle, {load, insert(1)});

    EXPECT_EQ(ids(), "1");
    sbMySQL_Free(handle);
    std::remove(path.c_str());
}

}  // namespace
