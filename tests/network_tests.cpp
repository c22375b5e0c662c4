// Network failures hold the host's thread for a bounded time only, and
// statements land again soon after the server or the path is back.
//
// A path that stops carrying packets is made with firewall rules that drop
// every packet to and from a private server of these tests' own (root and
// iptables, Linux), always removed again; a server that refuses is that
// server stopped. Times are bounds on a hang, not speed checks: each is
// several seconds from what the library is built to take.
#include "sabrel.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

double seconds_of(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class Network : public ServerTest {
  public:
    // The outages, for the tables of tests below.
    // Every packet to and from the server is dropped until mend().
    void cut() { shell(SABREL_PATH_CUT_SCRIPT, "cut"); }
    void mend() { shell(SABREL_PATH_CUT_SCRIPT, "mend"); }
    // The server stops (its port refuses) until resume().
    void halt() { shell(SABREL_TEST_SERVER_SCRIPT, "halt"); }
    void resume() {
        shell(SABREL_TEST_SERVER_SCRIPT, "resume");
        std::string why;
        own_ = connect_directly(server_, why);  // the test's own connection went with the server
        ASSERT_TRUE(own_) << why;
    }

  protected:
    void shell(const std::string& script, const std::string& action) {
        const std::string command = "'" + script + "' " + action + " '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    bool load(TestServer& server, std::string& why) override {
        const char* path = std::getenv("SABREL_NETWORK_SERVER_ENV");
        if (!path) {
            why = "SABREL_NETWORK_SERVER_ENV is not set: run these tests through ctest";
            return false;
        }
        dir_ = path;
        dir_.erase(dir_.rfind('/'));
        return load_server_file(path, server, why);
    }

    void TearDown() override {
        mend();
        ServerTest::TearDown();
    }

    std::string insert(int id) {
        return "INSERT INTO " + table_ + " VALUES (" + std::to_string(id) + ")";
    }

    // The host's view: how long each statement held its thread.
    struct Sent {
        int id;
        Clock::time_point at;
        Clock::duration held;
    };

    // Sends INSERT id, one every `pace`, until `until`; ids go on from `sent`.
    void send_at_pace(double handle, milliseconds pace, Clock::time_point until,
                      std::vector<Sent>& sent) {
        while (Clock::now() < until) {
            const int id = static_cast<int>(sent.size()) + 1;
            const Clock::time_point at = Clock::now();
            sbMySQL_WyslijZapytanie(handle, insert(id).c_str());
            sent.push_back({id, at, Clock::now() - at});
            std::this_thread::sleep_until(at + pace);
        }
    }

    bool landed(int id) {
        return query_value("SELECT COUNT(*) FROM " + table_ +
                           " WHERE id = " + std::to_string(id)) == "1";
    }

    // The first statement sent at or after `from` that the server holds.
    const Sent* first_landed_since(const std::vector<Sent>& sent, Clock::time_point from) {
        for (const Sent& s : sent) {
            if (s.at >= from && landed(s.id)) return &s;
        }
        return nullptr;
    }

    static Clock::duration held_in_all(const std::vector<Sent>& sent) {
        Clock::duration total{};
        for (const Sent& s : sent) total += s.held;
        return total;
    }

    // What was measured, for the log.
    static void report(const std::string& what, Clock::duration d) {
        std::printf("[ measured ] %s: %.2f s\n", what.c_str(), seconds_of(d));
    }

    std::string dir_;
};

// The server acknowledged the statement, then the path went: without bounds
// the call would wait for the kernel's retransmissions, 15 minutes and more.
// The connection is one made again after a KILL, so that the bounds are seen
// to hold for a reconnect's socket too (the minute-long cut below holds them
// to the first connect's).
TEST_F(Network, statement_in_flight_when_the_path_is_cut_returns_within_90_seconds) {
    use_table("sabrel_cut_in_flight", "id INT");
    const double handle = connected_handle();
    kill_session(handle);
    sbMySQL_WyslijZapytanie(handle, insert(0).c_str());
    std::thread cutter([&] {
        std::this_thread::sleep_for(milliseconds(500));
        cut();
    });
    const Clock::time_point start = Clock::now();
    sbMySQL_WyslijZapytanie(
        handle, ("INSERT INTO " + table_ + " SELECT 1 FROM (SELECT SLEEP(2)) AS s").c_str());
    const Clock::duration held = Clock::now() - start;
    cutter.join();
    mend();

    report("held by the statement in flight", held);
    EXPECT_LT(held, seconds(90)) << seconds_of(held) << " s";
    // The statement ran on the server; the path's return brings the handle back.
    sbMySQL_WyslijZapytanie(handle, insert(2).c_str());
    EXPECT_EQ(ids(), "0,1,2");
    sbMySQL_Free(handle);
}

// Keepalive probes are answered by a live server's machine, however long the
// statement runs: no read timeout cuts it.
TEST_F(Network, statement_running_75_seconds_on_a_live_server_is_never_cut) {
    use_table("sabrel_long_statement", "id INT");
    const double handle = connected_handle();
    const unsigned long session = mysql_thread_id(object_of(handle));
    const Clock::time_point start = Clock::now();
    sbMySQL_WyslijZapytanie(
        handle, ("INSERT INTO " + table_ + " SELECT 1 FROM (SELECT SLEEP(75)) AS s").c_str());
    const Clock::duration held = Clock::now() - start;
    sbMySQL_WyslijZapytanie(handle, insert(2).c_str());

    EXPECT_GE(held, seconds(75));
    EXPECT_EQ(ids(), "1,2");
    EXPECT_EQ(mysql_thread_id(object_of(handle)), session) << "the connection was made again";
    sbMySQL_Free(handle);
}

// The statement that finds the server gone waits for it: a restart within
// 10 s loses nothing.
TEST_F(Network, server_back_within_ten_seconds_loses_no_statement) {
    use_table("sabrel_restart", "id INT PRIMARY KEY");
    const double handle = connected_handle();
    std::vector<Sent> sent;
    send_at_pace(handle, milliseconds(50), Clock::now() + seconds(1), sent);
    halt();
    std::thread back([&] {
        std::this_thread::sleep_for(seconds(3));
        resume();
    });
    send_at_pace(handle, milliseconds(50), Clock::now() + seconds(5), sent);
    back.join();
    sbMySQL_Free(handle);

    EXPECT_EQ(query_value("SELECT COUNT(*) FROM " + table_), std::to_string(sent.size()));
}

// A minute without the server, a statement sent every `pace`: the thread is
// held `held_at_most` in all, and statements land again within `lands_within`
// of its return.
struct Outage {
    const char* name;
    const char* table;
    void (Network::*begin)();
    void (Network::*end)();
    milliseconds pace;
    seconds after;  // how long statements go on after the return
    seconds held_at_most;
    seconds lands_within;

    friend void PrintTo(const Outage& o, std::ostream* os) { *os << o.name; }
};

class Outages : public Network, public ::testing::WithParamInterface<Outage> {};

// A server that stays away: the first statement waits its 10 s, later ones
// try briefly and are dropped, and the first after the server's return lands.
// A path that carries nothing: the statement on its way when it went gives up
// after the bound on unacknowledged data, later tries are brief and spaced.
TEST_P(Outages, hold_the_host_briefly_and_statements_land_soon_after) {
    const Outage& o = GetParam();
    use_table(o.table, "id INT PRIMARY KEY");
    const double handle = connected_handle();
    std::vector<Sent> sent;
    (this->*o.begin)();
    send_at_pace(handle, o.pace, Clock::now() + seconds(60), sent);
    (this->*o.end)();
    const Clock::time_point back = Clock::now();
    send_at_pace(handle, o.pace, back + o.after, sent);
    sbMySQL_Free(handle);

    EXPECT_LE(held_in_all(sent), o.held_at_most) << seconds_of(held_in_all(sent)) << " s";
    const Sent* first = first_landed_since(sent, back);
    ASSERT_NE(first, nullptr) << "nothing landed after the outage";
    report("held in all, " + std::to_string(sent.size()) + " statements", held_in_all(sent));
    report("from the return to the first statement that landed", first->at + first->held - back);
    EXPECT_LE(first->at + first->held - back, o.lands_within);
}

INSTANTIATE_TEST_SUITE_P(
    Minute, Outages,
    ::testing::Values(Outage{"server_refusing", "sabrel_refused", &Network::halt, &Network::resume,
                             milliseconds(100), seconds(3), seconds(12), seconds(1)},
                      Outage{"path_cut", "sabrel_path_cut", &Network::cut, &Network::mend,
                             milliseconds(500), seconds(20), seconds(30), seconds(15)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
