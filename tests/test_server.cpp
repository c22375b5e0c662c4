#include "test_server.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

const char* const kKeys[] = {"SABREL_TEST_HOST", "SABREL_TEST_PORT", "SABREL_TEST_USER",
                             "SABREL_TEST_PASSWORD", "SABREL_TEST_DATABASE"};

bool from_values(const std::map<std::string, std::string>& values, TestServer& server,
                 std::string& why) {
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
    try {
        server.port = std::stoi(values.at("SABREL_TEST_PORT"));
    } catch (const std::exception&) {
        why += "SABREL_TEST_PORT is not a number";
        return false;
    }
    return true;
}

}  // namespace

std::vector<char> TestServer::settings() const {
    const std::string text = host + "#" + user + "#" + password + "#" + database;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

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
    std::ifstream file(path);
    if (!file) {
        why = std::string("no test server: cannot read ") + path +
              " (did the test_server_start test fail?)";
        return false;
    }
    values.clear();
    for (std::string line; std::getline(file, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    why = std::string("from ") + path + ": ";
    return from_values(values, server, why);
}

Connection connect_directly(const TestServer& server, std::string& why) {
    Connection connection(mysql_init(nullptr));
    if (!connection) {
        why = "mysql_init failed";
        return nullptr;
    }
    if (!mysql_real_connect(connection.get(), server.host.c_str(), server.user.c_str(),
                            server.password.c_str(), server.database.c_str(),
                            static_cast<unsigned int>(server.port), nullptr, 0)) {
        why = mysql_error(connection.get());
        return nullptr;
    }
    return connection;
}
