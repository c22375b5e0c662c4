// A hostile server: it answers a statement with a request for a file of the
// client's (the LOCAL INFILE request of the protocol), whatever the statement
// was. A real server never does that uninvited, so this peer speaks just
// enough of the protocol to let a client in and ask.
#include "loopback.h"
#include "sabrel.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

struct Packet {
    std::uint8_t sequence = 0;
    std::string payload;
};

bool read_packet(loopback::Socket fd, Packet& packet) {
    char header[4];
    if (!loopback::receive_exactly(fd, header, 4)) return false;
    const std::size_t length = static_cast<unsigned char>(header[0]) |
                               static_cast<unsigned char>(header[1]) << 8 |
                               static_cast<unsigned char>(header[2]) << 16;
    packet.sequence = static_cast<std::uint8_t>(header[3]);
    packet.payload.assign(length, '\0');
    return length == 0 || loopback::receive_exactly(fd, packet.payload.data(), length);
}

void write_packet(loopback::Socket fd, std::uint8_t sequence, const std::string& payload) {
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(payload.size() & 0xFF);
    bytes[1] = static_cast<char>(payload.size() >> 8 & 0xFF);
    bytes[2] = static_cast<char>(payload.size() >> 16 & 0xFF);
    bytes[3] = static_cast<char>(sequence);
    bytes += payload;
    loopback::send_all(fd, bytes);
}

// Protocol 10 greeting: any password is taken, LOCAL INFILE offered.
std::string greeting() {
    std::string g = "\x0a"s + "10.11.99-hostile"s + '\0';
    g += "\x01\x00\x00\x00"s;  // connection id
    g += "abcdefgh"s + '\0';   // first part of the scramble, filler
    // LONG_PASSWORD, CONNECT_WITH_DB, LOCAL_FILES, PROTOCOL_41, TRANSACTIONS,
    // SECURE_CONNECTION
    g += "\x89\xa2"s;
    g += "\x2d"s;                          // utf8mb4
    g += "\x02\x00"s;                      // autocommit
    g += "\x08\x00"s;                      // PLUGIN_AUTH
    g += "\x15"s + std::string(10, '\0');  // scramble length, reserved
    g += "ijklmnopqrst"s + '\0';           // second part of the scramble
    g += "mysql_native_password"s + '\0';
    return g;
}

const std::string kOk = "\x00\x00\x00\x02\x00\x00\x00"s;

class HostilePeer {
  public:
    explicit HostilePeer(std::string file) : file_(std::move(file)) {
        listener_ = loopback::listen_on_free_port(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~HostilePeer() {
        loopback::stop(listener_);  // ends an accept still waiting
        if (thread_.joinable()) thread_.join();
        loopback::close_socket(listener_);
    }

    int port() const { return port_; }
    // Waits for the conversation to end; what the client sent in reply to the
    // file requests, and the statements it had sent before them.
    const std::string& reply() {
        if (thread_.joinable()) thread_.join();
        return reply_;
    }
    const std::vector<std::string>& statements() const { return statements_; }

  private:
    void serve() {
        const loopback::Socket fd = loopback::accept_one(listener_, 5);
        if (!loopback::valid(fd)) return;
        Packet packet;
        write_packet(fd, 0, greeting());
        if (read_packet(fd, packet)) write_packet(fd, packet.sequence + 1, kOk);
        // Whatever each statement is, answer it with a file request, until
        // the client quits.
        while (read_packet(fd, packet) && !packet.payload.empty() && packet.payload[0] == '\x03') {
            statements_.push_back(packet.payload.substr(1));
            write_packet(fd, 1, "\xfb"s + file_);
            // The client sends the file's contents, or not, and always an
            // empty packet to end.
            while (read_packet(fd, packet) && !packet.payload.empty()) reply_ += packet.payload;
            write_packet(fd, packet.sequence + 1, kOk);
        }
        loopback::close_socket(fd);
    }

    std::string file_;
    loopback::Socket listener_;
    int port_ = 0;
    std::thread thread_;
    std::string reply_;
    std::vector<std::string> statements_;
};

class HostileServer : public ::testing::TestWithParam<const char*> {};

// Whether the statement asked for a file or not, the server's choice of file
// must never leave the host.
TEST_P(HostileServer, asking_for_a_file_in_reply_to_a_statement_gets_nothing) {
    const std::string secret = "the host's secret";
    const std::string path = temporary_file(secret);

    HostilePeer peer(path);
    ASSERT_NE(peer.port(), 0) << "no loopback socket to listen on";
    const double handle = sbMySQL_Init();
    char settings[] = "127.0.0.1#sabrel#any#shop";
    ASSERT_EQ(sbMySQL_Polacz(handle, settings, peer.port()), handle);
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, GetParam()), 0);
    sbMySQL_Free(handle);

    EXPECT_EQ(peer.reply(), "");
    ASSERT_FALSE(peer.statements().empty());
    EXPECT_EQ(peer.statements().back(), GetParam()) << "the peer never got to ask";
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Statements, HostileServer,
    ::testing::Values("DO 1", "LOAD DATA LOCAL INFILE 'shop.csv' INTO TABLE shop"),
    [](const auto& info) {
        return std::string(info.index == 0 ? "any_statement" : "load_data_local_of_another_file");
    });

}  // namespace
