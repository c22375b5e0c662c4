// Sending statements, with the shipped library against a real server. Effects
// are checked over the test's own connection.
#include "sabrel.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

using Statements = ServerTest;

// A list of statements sent in order over one library handle, and the id column ids() must then
// show.
struct SequenceCase {
    const char* name;
    std::vector<std::string> statements;  // "{t}" stands for the case's table
    const char* ids_after;

    friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class StatementSequence : public Statements, public ::testing::WithParamInterface<SequenceCase> {};

// Whatever a statement returned, or however it failed, the next one lands.
TEST_P(StatementSequence, every_insert_lands) {
    const SequenceCase& c = GetParam();
    // Each case gets its own table, so a case that fails leaves no rows for another to see.
    use_table("sabrel_seq_"s + c.name, "id INT");
    // The procedure, named after the table, returns two result sets for the call case. It is
    // dropped first so that a procedure left by an earlier run cannot make the CREATE fail.
    run("DROP PROCEDURE IF EXISTS " + table_ + "_two_results");
    run("CREATE PROCEDURE " + table_ + "_two_results() BEGIN SELECT id FROM " + table_ +
        "; SELECT 2, 'two'; END");
    const double handle = connected_handle();

    for (const std::string& statement : c.statements) {
        const std::string text = with_table(statement);
        // The export returns 0 even for rejected and malformed statements, so whether a statement
        // landed is judged only by the rows afterwards.
        EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, text.c_str()), 0) << text;
    }
    EXPECT_EQ(ids(), c.ids_after);
    sbMySQL_Free(handle);
    run("DROP PROCEDURE " + table_ + "_two_results");
}

// Written with {t} so that with_table puts each case's own table in.
const std::string kInsert1 = "INSERT INTO {t} VALUES (1)";
const std::string kInsert2 = "INSERT INTO {t} VALUES (2)";

// The last case is a std::string built with the s suffix, so it keeps the NUL and the ", (99)"
// after it. The library is handed c_str(), and only id 1 may land.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementSequence,
    ::testing::Values(
        SequenceCase{"insert", {kInsert1}, "1"},
        SequenceCase{"after_select", {kInsert1, "SELECT id FROM {t}", kInsert2}, "1,2"},
        SequenceCase{"after_select_without_rows",
                     {kInsert1, "SELECT id FROM {t} WHERE id < 0", kInsert2},
                     "1,2"},
        SequenceCase{"after_show", {kInsert1, "SHOW TABLES", kInsert2}, "1,2"},
        SequenceCase{
            "after_call_with_two_results", {kInsert1, "CALL {t}_two_results()", kInsert2}, "1,2"},
        SequenceCase{"after_rejected_statement",
                     {kInsert1, "INSERT INTO {t}_does_not_exist VALUES (1)", kInsert2},
                     "1,2"},
        SequenceCase{"after_syntax_error", {kInsert1, "INSERT INTO {t} VALUES (", kInsert2}, "1,2"},
        SequenceCase{"after_empty_statement", {kInsert1, "", kInsert2}, "1,2"},
        SequenceCase{"text_after_nul_is_not_sent", {"INSERT INTO {t} VALUES (1)\0, (99)"s}, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole two-million-row result of the MariaDB sequence table must be read and discarded before
// the connection can take the INSERT that follows.
TEST_F(Statements, two_million_rows_are_discarded_and_the_next_statement_lands) {
    use_table("sabrel_big_select", "id INT");
    const double handle = connected_handle();
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, "SELECT seq, REPEAT('x', 20) FROM seq_1_to_2000000"),
              0);
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, "INSERT INTO sabrel_big_select VALUES (7)"), 0);
    EXPECT_EQ(ids(), "7");
    sbMySQL_Free(handle);
}

// Returns the variable as a number when it parses to a positive value. Unset, zero, negative or
// non-numeric text (atoi gives 0) all fall back.
int size_from_environment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Threads, each with handles of its own one after another, send INSERTs with a
// SELECT among them; every row lands. Small by default, so that it also runs
// under ThreadSanitizer in CI; the full size is
//   SABREL_LOAD_HANDLES=200 SABREL_LOAD_STATEMENTS=1000 ctest -R concurrent_handles
TEST_F(Statements, concurrent_handles_lose_no_statement) {
    const int threads = size_from_environment("SABREL_LOAD_THREADS", 8);
    const int handles = size_from_environment("SABREL_LOAD_HANDLES", 4);
    const int statements = size_from_environment("SABREL_LOAD_STATEMENTS", 100);
    use_table("sabrel_load", "thread INT, handle INT, n INT, PRIMARY KEY (thread, handle, n)");

    std::vector<std::thread> workers;
    // One counter per thread, and each thread writes only its own slot, so the threads share no
    // counter.
    std::vector<int> failed_connects(threads);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value so that each worker keeps its own index while the loop moves on.
        workers.emplace_back([&, t] {
            for (int h = 0; h < handles; ++h) {
                const double handle = sbMySQL_Init();
                std::vector<char> settings = server_.settings();
                // A failed connect is only counted. The thread still sends its statements, so the
                // row count below comes up short as well.
                if (sbMySQL_Polacz(handle, settings.data(), server_.port) == 0.0) {
                    ++failed_connects[t];
                }
                for (int n = 0; n < statements; ++n) {
                    const std::string insert = "INSERT INTO sabrel_load VALUES (" +
                                               std::to_string(t) + "," + std::to_string(h) + "," +
                                               std::to_string(n) + ")";
                    sbMySQL_WyslijZapytanie(handle, insert.c_str());
                    // At n = 5, 15, 25 and so on, a SELECT with a result set sits between the
                    // INSERTs.
                    if (n % 10 == 5) {
                        sbMySQL_WyslijZapytanie(handle, "SELECT * FROM sabrel_load LIMIT 50");
                    }
                }
                sbMySQL_Free(handle);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    for (int t = 0; t < threads; ++t) EXPECT_EQ(failed_connects[t], 0) << "thread " << t;
    // Every (thread, handle, n) row is unique under the primary key. By default that is 8 × 4 ×
    // 100 = 3200 rows, computed in long long so the full-size run cannot overflow int.
    EXPECT_EQ(query_value("SELECT COUNT(*) FROM sabrel_load"),
              std::to_string(static_cast<long long>(threads) * handles * statements));
}

// Uppercase hex, two digits per byte, in the form the server's HEX() returns.
std::string hex_of(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (unsigned char byte : bytes) {
        // Each byte goes through unsigned char so that UTF-8 bytes of 0x80 and above print as two
        // digits, not as a sign-extended value. The three-char buffer holds two digits and the
        // terminator.
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return hex;
}

TEST_F(Statements, bytes_reach_the_server_unchanged) {
    use_table("sabrel_bytes", "id INT, b VARBINARY(200)");
    // SQL's own escapes are the server's to read: \' is a quote, \\ a backslash.
    const std::string literal = u8"'Zażółć gęślą jaźń \\' \"q\" `t` \\\\ 東京 🙂'";
    const std::string stored = u8"Zażółć gęślą jaźń ' \"q\" `t` \\ 東京 🙂";
    const double handle = connected_handle();

    const std::string insert = "INSERT INTO sabrel_bytes VALUES (1, " + literal + ")";
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, insert.c_str()), 0);
    // Comparing hex rather than text shows any byte the library re-encoded or dropped on the way.
    EXPECT_EQ(query_value("SELECT HEX(b) FROM sabrel_bytes WHERE id = 1"), hex_of(stored));
    sbMySQL_Free(handle);
}

TEST_F(Statements, statement_larger_than_a_mebibyte_lands) {
    use_table("sabrel_large", "id INT, body LONGTEXT");
    // 3 × 1024 × 1024 / 2 = 1572864 bytes of payload, half a mebibyte more than one.
    const std::size_t size = 3 * 1024 * 1024 / 2;
    const std::string insert =
        "INSERT INTO sabrel_large VALUES (1, '" + std::string(size, 'x') + "')";
    const double handle = connected_handle();

    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, insert.c_str()), 0);
    EXPECT_EQ(query_value("SELECT LENGTH(body) FROM sabrel_large"), std::to_string(size));
    sbMySQL_Free(handle);
}

// No connection to send over: the statement reaches no server, and the export
// still returns 0 and leaves the handle to sbMySQL_Free.
TEST_F(Statements, statement_without_a_connection_reaches_no_server) {
    use_table("sabrel_unconnected", "id INT");
    // Two ways to hold a handle with no live connection: never connecting it, and connecting it
    // with a wrong password.
    const struct {
        const char* name;
        const char* password_suffix;  // null: never connect
    } cases[] = {{"never_connected", nullptr}, {"after_a_failed_connect", "-wrong"}};
    for (const auto& c : cases) {
        const double handle = sbMySQL_Init();
        if (c.password_suffix) {
            // A copy of the server's details, so the fixture's own settings keep the right
            // password.
            TestServer wrong = server_;
            wrong.password += c.password_suffix;
            std::vector<char> settings = wrong.settings();
            // Fatal, so that an unexpected successful connect cannot go on to insert a row.
            ASSERT_EQ(sbMySQL_Polacz(handle, settings.data(), wrong.port), 0.0) << c.name;
        }
        EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, "INSERT INTO sabrel_unconnected VALUES (1)"), 0)
            << c.name;
        // Freeing a handle that never connected must also return 0.0.
        EXPECT_EQ(sbMySQL_Free(handle), 0.0) << c.name;
    }
    // Neither case may have put a row in the table.
    EXPECT_EQ(ids(), "");
}

// The server ends the session; the statements after it still return 0, land
// on a new connection, and the handle is freed as any other.
TEST_F(Statements, connection_killed_by_the_server_returns_zero_and_frees) {
    use_table("sabrel_killed", "id INT");
    const double handle = connected_handle();
    // Returns only once the server no longer lists the session. A fatal failure inside it is
    // caught by the check that follows.
    kill_session(handle);
    if (HasFatalFailure()) return;

    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, "INSERT INTO sabrel_killed VALUES (1)"), 0);
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, "INSERT INTO sabrel_killed VALUES (2)"), 0);
    EXPECT_EQ(sbMySQL_Free(handle), 0.0);
    // Both rows land, which means the library connected again after the kill.
    EXPECT_EQ(ids(), "1,2");
}

}  // namespace
