// TLS: taken whenever a server on another machine offers it, never over
// loopback, and kept by a reconnect. Each case checks from the server's side,
// by having the library's own session record its Ssl_cipher.
#include "sabrel.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TlsCase {
    const char* name;
    const char* server_env;  // the private server's settings file
    bool encrypted;

    friend void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }
};

class Tls : public ServerTest, public ::testing::WithParamInterface<TlsCase> {
  protected:
    bool load(TestServer& server, std::string& why) override {
        return load_server_file(GetParam().server_env, server, why);
    }

    // What the server says of the library's own session, as a row.
    void record_cipher(double handle, int id) {
        const std::string insert = "INSERT INTO " + table_ + " SELECT " + std::to_string(id) +
                                   ", VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                   "WHERE VARIABLE_NAME = 'Ssl_cipher'";
        sbMySQL_WyslijZapytanie(handle, insert.c_str());
    }
};

TEST_P(Tls, is_taken_where_offered_off_loopback_and_kept_by_a_reconnect) {
    const TlsCase& c = GetParam();
    use_table(std::string("sabrel_tls_") + c.name, "id INT, cipher VARCHAR(100)");
    const double handle = connected_handle();
    record_cipher(handle, 1);
    kill_session(handle);
    if (HasFatalFailure()) return;
    record_cipher(handle, 2);
    sbMySQL_Free(handle);

    EXPECT_EQ(ids(), "1,2") << "statements did not land on " << server_.host;
    const std::string encrypted_rows =
        query_value("SELECT COUNT(*) FROM " + table_ + " WHERE cipher <> ''");
    EXPECT_EQ(encrypted_rows, c.encrypted ? "2" : "0")
        << "ciphers: " << query_value("SELECT GROUP_CONCAT(cipher) FROM " + table_);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Tls,
    ::testing::Values(
        // require_secure_transport: a connection in clear would be refused.
        TlsCase{"required_on_another_address", SABREL_TLS_REQUIRED_SERVER_ENV, true},
        TlsCase{"offered_over_127_0_0_1", SABREL_TLS_OFFERED_SERVER_ENV, false},
        TlsCase{"not_offered_on_another_address", SABREL_TLS_NONE_SERVER_ENV, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
