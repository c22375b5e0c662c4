/*
 * Runs fault tests against a private server whose settings come from the file named by
 * SABREL_FAULT_SERVER_ENV, and keeps a second connection as the admin user for global settings and
 * status reads. A drop cause runs in two steps. prepare_for sets the cause's global value before
 * the handle connects, and drop_by performs the drop and then undoes that value. A restart through
 * the server's script replaces both the test's own connection and the admin connection, because
 * the old ones end with the server.
 */
#include "fault_server.h"

#include "sabrel.h"

#include <cstdlib>

// The variable names the server file. Without it there is no private server to load, and why tells
// how to get one.
bool FaultServerTest::load(TestServer& server, std::string& why) {
    const char* path = std::getenv("SABREL_FAULT_SERVER_ENV");
    if (!path) {
        why = "SABREL_FAULT_SERVER_ENV is not set: run these tests through ctest";
        return false;
    }
    return load_server_file(path, server, why);
}

void FaultServerTest::SetUp() {
    ServerTest::SetUp();
    // A fatal failure in the base set-up leaves no server, so the admin connection is only tried
    // after a good load.
    if (HasFatalFailure()) return;
    connect_admin();
}

void FaultServerTest::connect_admin() {
    // A copy of the test's settings, so host, port and database stay those of the private server
    // while only the credentials change.
    TestServer admin = server_;
    admin.user = server_.admin_user;
    admin.password = server_.admin_password;
    std::string why;
    admin_ = connect_directly(admin, why);
    ASSERT_TRUE(admin_) << "the admin user of the private server: " << why;
}

void FaultServerTest::admin(const std::string& sql) {
    ASSERT_EQ(mysql_query(admin_.get(), sql.c_str()), 0)
        << sql << ": " << mysql_error(admin_.get());
}

long FaultServerTest::global_status(const std::string& name) {
    if (mysql_query(admin_.get(), ("SHOW GLOBAL STATUS LIKE '" + name + "'").c_str()) != 0) {
        ADD_FAILURE() << mysql_error(admin_.get());
        return -1;
    }
    MYSQL_RES* result = mysql_store_result(admin_.get());
    // SHOW GLOBAL STATUS rows are name then value, so row[1] is the value. The result is -1 when
    // no variable matched or no result was stored.
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    const long value = row ? std::atol(row[1]) : -1;
    if (result) mysql_free_result(result);
    return value;
}

void FaultServerTest::idle_past_the_timeout(double handle) {
    // Taken before the wait: it is the server's id for the session, polled until the server lists
    // no connection with it.
    const unsigned long id = mysql_thread_id(object_of(handle));
    ASSERT_TRUE(eventually([&] { return !server_has_connection(id); }))
        << "the server kept idle connection " << id;
}

void FaultServerTest::server_script(const std::string& action) {
    std::string dir = std::getenv("SABREL_FAULT_SERVER_ENV");
    // Keeps the directory of the file, e.g. "/tmp/srv/server.env" gives "/tmp/srv".
    dir.erase(dir.find_last_of("/\\"));
    // The script path is a string literal joined at compile time; both paths are single-quoted for
    // the shell.
    const std::string command = "'" SABREL_TEST_SERVER_SCRIPT "' " + action + " '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void FaultServerTest::restart_server() {
    server_script("restart");
    // After a failed restart there is no server to connect to again.
    if (HasFatalFailure()) return;
    std::string why;
    // The old connection ended with the server; library handles are left as they were.
    own_ = connect_directly(server_, why);
    ASSERT_TRUE(own_) << why;
    connect_admin();
}

void FaultServerTest::prepare_for(const DropCause& cause) {
    if (cause.global_before_connect) admin(cause.global_before_connect);
}

void FaultServerTest::drop_by(const DropCause& cause, double handle) {
    cause.drop(*this, handle);
    if (HasFatalFailure()) return;
    // Skipped when the drop failed fatally, so the setting is then left in place.
    if (cause.global_after) admin(cause.global_after);
}

void FaultServerTest::send_all(double handle, const std::vector<std::string>& statements) {
    for (const std::string& statement : statements) {
        // EXPECT, not ASSERT, so every statement is still sent after one fails.
        EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, statement.c_str()), 0) << statement;
    }
}

const std::vector<DropCause>& drop_causes() {
    // Built once on first call; kill and restart need no global setting, so both of their entries
    // are null.
    static const std::vector<DropCause> causes = {
        {"kill", nullptr, nullptr, [](FaultServerTest& t, double h) { t.kill_session(h); }},
        {"idle_timeout", "SET GLOBAL wait_timeout = 2", "SET GLOBAL wait_timeout = 28800",
         [](FaultServerTest& t, double h) { t.idle_past_the_timeout(h); }},
#ifndef _WIN32
        {"server_restart", nullptr, nullptr,
         [](FaultServerTest& t, double) { t.restart_server(); }},
#endif
    };
    return causes;
}
