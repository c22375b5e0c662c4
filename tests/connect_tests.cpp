// Connecting and freeing, with the shipped library against a real server.
#include "loopback.h"
#include "sabrel.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using Connecting = ServerTest;

// A peer that completes the TCP handshake and then never speaks, as a hung
// server or a black-holing proxy does: the kernel accepts the connection into
// the backlog, nobody answers. The connect must give up on its own.
TEST(SilentServer, connect_gives_up_instead_of_holding_the_host) {
    int port = 0;
    const loopback::Socket listener = loopback::listen_on_free_port(port);
    ASSERT_NE(port, 0) << "no loopback socket to listen on";

    const double handle = sbMySQL_Init();
    char settings[] = "127.0.0.1#sabrel#secret#shop";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sbMySQL_Polacz(handle, settings, port), 0.0);
    // A bound on the hang, not a speed check: without a timeout this waits
    // for as long as the peer stays silent.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    sbMySQL_Free(handle);
    loopback::close_socket(listener);
}

TEST_F(Connecting, connect_over_tcp_returns_the_same_handle) {
    const double handle = sbMySQL_Init();
    ASSERT_NE(handle, 0.0);
    std::vector<char> settings = server_.settings();

    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), server_.port), handle);
    EXPECT_EQ(mysql_ping(object_of(handle)), 0);
    EXPECT_NE(std::string(mysql_get_host_info(object_of(handle))).find("TCP/IP"),
              std::string::npos);
    EXPECT_EQ(sbMySQL_Free(handle), 0.0);
}

struct FailedConnectCase {
    const char* name;
    std::function<void(TestServer&)> spoil;

    friend void PrintTo(const FailedConnectCase& c, std::ostream* os) { *os << c.name; }
};

class FailedConnect : public ServerTest, public ::testing::WithParamInterface<FailedConnectCase> {};

TEST_P(FailedConnect, returns_zero_and_the_handle_can_still_be_freed) {
    TestServer wrong = server_;
    GetParam().spoil(wrong);
    const double handle = sbMySQL_Init();
    std::vector<char> settings = wrong.settings();

    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), wrong.port), 0.0);
    EXPECT_EQ(sbMySQL_Free(handle), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedConnect,
    ::testing::Values(FailedConnectCase{"wrong_password",
                                        [](TestServer& s) { s.password += "-wrong"; }},
                      FailedConnectCase{"closed_port",
                                        [](TestServer& s) {
                                            s.port = loopback::closed_port();
                                            ASSERT_NE(s.port, 0)
                                                << "no loopback port could be bound";
                                        }},
                      FailedConnectCase{"unknown_database",
                                        [](TestServer& s) { s.database += "_does_not_exist"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connecting, connect_after_a_failed_one_succeeds_on_the_same_handle) {
    const double handle = sbMySQL_Init();
    TestServer wrong = server_;
    wrong.password += "-wrong";
    std::vector<char> wrong_settings = wrong.settings();
    ASSERT_EQ(sbMySQL_Polacz(handle, wrong_settings.data(), server_.port), 0.0);

    std::vector<char> settings = server_.settings();
    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), server_.port), handle);
    EXPECT_EQ(mysql_ping(object_of(handle)), 0);
    sbMySQL_Free(handle);
}

// The client library refuses to connect an object twice; the bridge reports
// that as a failed connect, and the first connection carries on.
TEST_F(Connecting, repeated_connect_returns_zero_and_keeps_the_first_connection) {
    const double handle = sbMySQL_Init();
    std::vector<char> first = server_.settings();
    ASSERT_EQ(sbMySQL_Polacz(handle, first.data(), server_.port), handle);
    const unsigned long id = mysql_thread_id(object_of(handle));

    std::vector<char> second = server_.settings();
    EXPECT_EQ(sbMySQL_Polacz(handle, second.data(), server_.port), 0.0);
    EXPECT_EQ(mysql_ping(object_of(handle)), 0);
    EXPECT_EQ(mysql_thread_id(object_of(handle)), id);
    sbMySQL_Free(handle);
}

class FreeConnection : public ServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FreeConnection, returns_zero_and_ends_the_server_connection) {
    const bool connect = GetParam();
    const double handle = sbMySQL_Init();
    unsigned long id = 0;
    if (connect) {
        std::vector<char> settings = server_.settings();
        ASSERT_EQ(sbMySQL_Polacz(handle, settings.data(), server_.port), handle);
        id = mysql_thread_id(object_of(handle));
        ASSERT_TRUE(server_has_connection(id));
    }
    EXPECT_EQ(sbMySQL_Free(handle), 0.0);
    if (connect) {
        EXPECT_TRUE(eventually([&] { return !server_has_connection(id); }))
            << "connection " << id << " still open on the server";
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, FreeConnection, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "connected" : "never_connected");
});

}  // namespace
