/*
 * Loads the test server's connection details, either from five required environment variables or
 * from a KEY=value file named by SABREL_TEST_SERVER_ENV, and builds the ServerTest fixture on top
 * of them. SetUp opens the fixture's own direct client connection. run and query_value use it to
 * create tables and check effects apart from the library's handles, and TearDown drops the table
 * last named by use_table. connected_handle connects a library handle through sbMySQL_Polacz.
 * kill_session ends that handle's session by its thread id and waits until the process list no
 * longer shows it.
 */
#include "test_server.h"

#include "sabrel.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

namespace {

// The five details every test server needs; the admin user and password are optional.
const char* const kKeys[] = {"SABREL_TEST_HOST", "SABREL_TEST_PORT", "SABREL_TEST_USER",
                             "SABREL_TEST_PASSWORD", "SABREL_TEST_DATABASE"};

// The map is taken by copy because operator[] below inserts an empty entry when the admin password
// is absent. Each failure appends its reason to the prefix the caller already put in why.
bool from_values(std::map<std::string, std::string> values, TestServer& server, std::string& why) {
    for (const char* key : kKeys) {
        auto found = values.find(key);
        if (found == values.end() || found->second.empty()) {
            why += std::string(key) + " is missing";
            return false;
        }
    }
    server.host = values.at("SABREL_TEST_HOST");
    server.user = values.at("SABREL_TEST_USER");
    server.password = values.at("SABREL_TEST_PASSWORD");
    server.database = values.at("SABREL_TEST_DATABASE");
    if (values.count("SABREL_TEST_ADMIN_USER")) {
        server.admin_user = values.at("SABREL_TEST_ADMIN_USER");
        server.admin_password = values["SABREL_TEST_ADMIN_PASSWORD"];
    }
    try {
        // stoi throws for text that does not start as a number and for values out of int range,
        // and both are reported alike. Trailing text such as "3306x" still parses as 3306.
        server.port = std::stoi(values.at("SABREL_TEST_PORT"));
    } catch (const std::exception&) {
        why += "SABREL_TEST_PORT is not a number";
        return false;
    }
    return true;
}

}  // namespace

// Packs the details as "host#user#password#database" into a mutable, NUL-terminated buffer, which
// is the form sbMySQL_Polacz takes here; the port is passed to it separately.
std::vector<char> TestServer::settings() const {
    const std::string text = host + "#" + user + "#" + password + "#" + database;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

// The environment is used only when all five keys are set, though from_values may still reject an
// empty one. A partial set falls through to the file.
bool load_test_server(TestServer& server, std::string& why) {
    std::map<std::string, std::string> values;
    for (const char* key : kKeys) {
        if (const char* value = std::getenv(key)) values[key] = value;
    }
    if (values.size() == std::size(kKeys)) {
        why = "from the environment: ";
        return from_values(values, server, why);
    }

    const char* path = std::getenv("SABREL_TEST_SERVER_ENV");
    if (!path) {
        why =
            "no test server: set SABREL_TEST_HOST, _PORT, _USER, _PASSWORD and _DATABASE, "
            "or run the tests through ctest, which starts a private one";
        return false;
    }
    return load_server_file(path, server, why);
}

// Each line is split at its first '=', so a value may itself contain '='. Lines without one are
// ignored, and a key given twice keeps its last value.
bool load_server_file(const std::string& path, TestServer& server, std::string& why) {
    std::ifstream file(path);
    if (!file) {
        why = "no test server: cannot read " + path + " (did its start test fail?)";
        return false;
    }
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(file, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    why = "from " + path + ": ";
    return from_values(values, server, why);
}

// On failure returns null and leaves the reason in why.
Connection connect_directly(const TestServer& server, std::string& why) {
    Connection connection(mysql_init(nullptr));
    if (!connection) {
        why = "mysql_init failed";
        return nullptr;
    }
    // TLS whenever the server offers it (some test servers require it),
    // without verifying their certificates, made a moment ago.
    const my_bool verify = 0;
    mysql_options(connection.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    mysql_ssl_set(connection.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mysql_real_connect(connection.get(), server.host.c_str(), server.user.c_str(),
                            server.password.c_str(), server.database.c_str(),
                            static_cast<unsigned int>(server.port), nullptr, 0)) {
        why = mysql_error(connection.get());
        return nullptr;
    }
    return connection;
}

// The name joins two draws from random_device under the system temp directory. The file is written
// in binary and is not removed here.
std::string temporary_file(const std::string& contents) {
    std::random_device random;
    const auto path = std::filesystem::temp_directory_path() /
                      ("sabrel_test_" + std::to_string(random()) + std::to_string(random()));
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

// Polls every 20 ms. It returns false only after a check that failed once the 10-second deadline
// had passed.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Fatal assertions here end the test before its body runs when no server is configured or
// reachable.
void ServerTest::SetUp() {
    std::string why;
    ASSERT_TRUE(load(server_, why)) << why;
    own_ = connect_directly(server_, why);
    ASSERT_TRUE(own_) << "cannot reach the test server at " << server_.host << ":" << server_.port
                      << ": " << why;
}

// Only the table named by the last use_table is dropped. own_ is checked because SetUp may have
// failed before connecting.
void ServerTest::TearDown() {
    if (own_ && !table_.empty()) run("DROP TABLE IF EXISTS " + table_);
}

// Drops any leftover table of that name first, so each test starts from an empty table.
void ServerTest::use_table(const std::string& name, const std::string& columns) {
    table_ = name;
    run("DROP TABLE IF EXISTS " + table_);
    run("CREATE TABLE " + table_ + " (" + columns + ")");
}

// Replaces every occurrence of {t} with the current table name.
std::string ServerTest::with_table(std::string text) const {
    for (auto at = text.find("{t}"); at != std::string::npos; at = text.find("{t}", at)) {
        text.replace(at, 3, table_);
    }
    return text;
}

// Failures are non-fatal and quote at most the first 200 characters of the SQL, since some
// statements are megabytes long.
void ServerTest::run(const std::string& sql) {
    if (mysql_real_query(own_.get(), sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql.substr(0, 200) << ": " << mysql_error(own_.get());
        return;
    }
    // Stores and frees every result set, including the several a CALL returns, so that the
    // connection is ready for the next query.
    do {
        if (MYSQL_RES* result = mysql_store_result(own_.get())) mysql_free_result(result);
    } while (mysql_next_result(own_.get()) == 0);
}

// Returns the first column of the first row. With no result, no row or a NULL it returns "", so
// NULL and empty text look alike. Only the first result set is read.
std::string ServerTest::query_value(const std::string& sql) {
    if (mysql_real_query(own_.get(), sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql << ": " << mysql_error(own_.get());
        return {};
    }
    MYSQL_RES* result = mysql_store_result(own_.get());
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    std::string value = row && row[0] ? row[0] : "";
    if (result) mysql_free_result(result);
    return value;
}

// True while the process list still shows a session with this id.
bool ServerTest::server_has_connection(unsigned long id) {
    return query_value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                       std::to_string(id)) != "0";
}

// The session id comes from the client object behind the handle, found through object_of. The
// ASSERT ends only this helper, which is why callers test HasFatalFailure afterwards.
void ServerTest::kill_session(double handle) {
    const unsigned long id = mysql_thread_id(object_of(handle));
    run("KILL CONNECTION " + std::to_string(id));
    ASSERT_TRUE(eventually([&] { return !server_has_connection(id); }));
}

// On success, sbMySQL_Polacz returns the handle itself. The check is non-fatal, so the handle is
// returned either way and the caller still frees it.
double ServerTest::connected_handle() {
    const double handle = sbMySQL_Init();
    std::vector<char> settings = server_.settings();
    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), server_.port), handle)
        << "the library could not connect to " << server_.host << ":" << server_.port;
    return handle;
}
