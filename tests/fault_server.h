// Tests that drop the library's connections: they kill sessions, change the
// server's global settings and restart it, so they run one at a time against
// a private server of their own, never the one of the other tests.
#pragma once

#include "test_server.h"

#include <string>
#include <vector>

class FaultServerTest;

// One way the server ends a connection between two statements.
struct DropCause {
    const char* name;
    const char* global_before_connect;  // set for new sessions, undone after the drop
    const char* global_after;
    void (*drop)(FaultServerTest&, double handle);

    friend void PrintTo(const DropCause& c, std::ostream* os) { *os << c.name; }
};

class FaultServerTest : public ServerTest {
  public:
    using ServerTest::kill_session;  // for tables of drop causes

    bool load(TestServer& server, std::string& why) override;
    void SetUp() override;

    // Over a connection of the admin user, who has all rights.
    void admin(const std::string& sql);
    long global_status(const std::string& name);

    // With the session's wait_timeout at 2 s (set globally before it
    // connected), waits until the server has closed the idle connection.
    void idle_past_the_timeout(double handle);
    // Stops the server and starts it again on the same data and port; the
    // test's own connections come back, the library's handles do not know.
    void restart_server();
    // The server's start script, for stopping and starting it by hand.
    void server_script(const std::string& action);

    // A drop cause in two steps: its global settings before the handle
    // connects, then the drop itself, after which the settings are undone.
    void prepare_for(const DropCause& cause);
    void drop_by(const DropCause& cause, double handle);

    void send_all(double handle, const std::vector<std::string>& statements);
    std::string insert(int id) {
        return "INSERT INTO " + table_ + " VALUES (" + std::to_string(id) + ")";
    }

    Connection admin_;

  private:
    void connect_admin();
};

// KILL, the idle timeout, and (not under Wine, which cannot run the server's
// shell script) a restart.
const std::vector<DropCause>& drop_causes();
