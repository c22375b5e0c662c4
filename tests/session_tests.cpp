// A session's state across a dropped connection: what the new session is
// given again, and what stops the handle instead. Judged by what the server
// holds afterwards.
#include "fault_server.h"
#include "sabrel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A piece of session state: the statement that sets it, and how a later
// statement sees it.
struct StateCase {
    const char* name;
    const char* set;
    const char* probe;  // an expression, evaluated by an INSERT after the drop
    const char* expected;
};

// Each value differs from a new session's, so that a state not restored shows.
const StateCase kStates[] = {
    {"time_zone", "SET time_zone = '+05:00'", "@@time_zone", "+05:00"},
    // The same literal is the same moment only under the same time zone.
    {"timestamp_literal", nullptr, "UNIX_TIMESTAMP('2026-01-01 00:00:00')", "1767207600"},
    {"sql_mode", "SET sql_mode = 'STRICT_ALL_TABLES'", "@@sql_mode", "STRICT_ALL_TABLES"},
    {"isolation_level", "SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE", "@@tx_isolation",
     "SERIALIZABLE"},
    {"foreign_key_checks", "SET foreign_key_checks = 0", "@@foreign_key_checks", "0"},
    {"unique_checks", "SET unique_checks = 0", "@@unique_checks", "0"},
    {"numeric_variable", "SET sort_buffer_size = 300000", "@@sort_buffer_size", "300000"},
    {"character_set", "SET NAMES latin1 COLLATE latin1_bin", "@@collation_connection",
     "latin1_bin"},
    {"null_character_set_results", "SET character_set_results = NULL",
     "@@character_set_results IS NULL", "1"},
    {"user_variable_and_system_variable_at_once", "SET @both = 'x', lc_time_names = 'pl_PL'",
     "CONCAT(@both, @@lc_time_names)", "xpl_PL"},
    {"user_variable_string", "SET @s = 'Zaz\\'\\\\'", "@s", "Zaz'\\"},
    {"user_variable_integer", "SET @n = -42", "@n + 0", "-42"},
    {"user_variable_unsigned", "SET @u = 18446744073709551615", "@u", "18446744073709551615"},
    {"user_variable_decimal", "SET @dec = 12.50", "@dec", "12.50"},
    {"user_variable_double_keeps_every_digit", "SET @d = 0.1e0 + 0.2e0",
     "@d = 0.30000000000000004e0", "1"},
    {"user_variable_bytes", "SET @b = X'00FF27'", "HEX(@b)", "00FF27"},
    {"user_variable_collation", "SET @c = _latin1 X'E9' COLLATE latin1_german1_ci",
     "CONCAT(COLLATION(@c), HEX(@c))", "latin1_german1_ciE9"},
    {"user_variable_null", "SET @null = NULL", "@null IS NULL", "1"},
    {"user_variable_from_select_into", "SELECT 7 INTO @into", "@into", "7"},
    {"user_variable_from_assignment", "SELECT @assigned := 8", "@assigned", "8"},
    {"user_variable_from_last_insert_id", "SET @id = LAST_INSERT_ID()", "@id", "7"},
    // Last of the user variables: the statement after it reads them all back.
    {"user_variable_from_a_procedure", "CALL sabrel_set_out(@out)", "@out", "5"},
    // Last: a CALL of a procedure of another database counts as a change of
    // the session that the server does not explain.
    {"database", "USE sabrel_test_other", "DATABASE()", "sabrel_test_other"},
};

// A table for what later statements see, and a procedure that sets its OUT
// parameter to 5.
class SessionTest : public FaultServerTest {
  protected:
    void SetUp() override {
        FaultServerTest::SetUp();
        if (HasFatalFailure()) return;
        admin("CREATE DATABASE IF NOT EXISTS sabrel_test_other");
        admin("DROP PROCEDURE IF EXISTS sabrel_test.sabrel_set_out");
        admin("CREATE PROCEDURE sabrel_test.sabrel_set_out(OUT o INT) SET o = 5");
        use_table("sabrel_session_state", "name VARCHAR(64), value VARBINARY(255), tiny TINYINT");
    }
    void TearDown() override {
        admin("DROP PROCEDURE IF EXISTS sabrel_test.sabrel_set_out");
        FaultServerTest::TearDown();
    }
};

class SessionState : public SessionTest, public ::testing::WithParamInterface<DropCause> {};

// Every piece of state set before the drop is there after it, before the
// next statement runs.
TEST_P(SessionState, survives_a_dropped_connection) {
    const DropCause& cause = GetParam();
    prepare_for(cause);
    const double handle = connected_handle();
    // LAST_INSERT_ID() is 7 once this has run.
    send_all(handle, {"INSERT INTO sabrel_session_state (name, tiny) VALUES ('auto', 1)",
                      "SELECT LAST_INSERT_ID(7)"});
    for (const StateCase& c : kStates) {
        if (c.set) send_all(handle, {c.set});
    }
    drop_by(cause, handle);
    if (HasFatalFailure()) return;

    for (const StateCase& c : kStates) {
        send_all(handle, {"INSERT INTO sabrel_test.sabrel_session_state (name, value) VALUES ('"s +
                          c.name + "', " + c.probe + ")"});
    }
    // Strict mode refuses a value out of range instead of storing 127.
    send_all(handle,
             {"INSERT INTO sabrel_test.sabrel_session_state (name, tiny) VALUES ('strict', 300)"});
    sbMySQL_Free(handle);

    for (const StateCase& c : kStates) {
        EXPECT_EQ(
            query_value("SELECT value FROM sabrel_session_state WHERE name = '"s + c.name + "'"),
            c.expected)
            << c.name << " after " << cause.name;
    }
    EXPECT_EQ(query_value("SELECT COUNT(*) FROM sabrel_session_state WHERE name = 'strict'"), "0")
        << "strict mode was lost: 300 was stored as 127";
}

INSTANTIATE_TEST_SUITE_P(Causes, SessionState, ::testing::ValuesIn(drop_causes()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way of setting a user variable is seen on its own: the variable is
// read back before the drop, whatever statement came before or after.
TEST_F(SessionTest, each_way_of_setting_a_user_variable_is_seen) {
    const char* const ways[] = {
        "SET @v = 5",
        "SELECT 5 INTO @v",
        "SELECT @v := 5",
        "DO @v := 5",
        "UPDATE sabrel_session_state SET tiny = (@v := 5)",
        "CALL sabrel_set_out(@v)",
    };
    run("INSERT INTO sabrel_session_state (name) VALUES ('row to update')");
    for (const char* way : ways) {
        const double handle = connected_handle();
        send_all(handle, {way});
        kill_session(handle);
        if (HasFatalFailure()) return;
        send_all(handle,
                 {"INSERT INTO sabrel_session_state (name, value) VALUES ('"s + way + "', @v)"});
        sbMySQL_Free(handle);
        EXPECT_EQ(query_value("SELECT value FROM sabrel_session_state WHERE name = '"s + way + "'"),
                  "5")
            << way;
    }
}

// --- state that the server cannot be asked to restore ----------------------

struct HeldCase {
    const char* name;
    std::vector<std::string> before;  // "{t}" is the table; INSERT 1 among them
    const char* after_the_drop;       // the table after INSERT 2, sent after the drop
    bool stopped;                     // whether sbMySQL_Polacz connects it again
    const char* at_the_end;           // after INSERT 3, sent after that connect

    friend void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }
};

class HeldState : public FaultServerTest, public ::testing::WithParamInterface<HeldCase> {};

// A session that held such state is not reconnected behind the host's back:
// the handle drops its statements until the host connects it again, so that
// no row lands where the host did not mean it to.
TEST_P(HeldState, stops_the_handle_until_it_is_connected_again) {
    const HeldCase& c = GetParam();
    use_table("sabrel_held", "id INT");
    const double handle = connected_handle();
    for (const std::string& statement : c.before) send_all(handle, {with_table(statement)});
    kill_session(handle);
    send_all(handle, {insert(2)});
    EXPECT_EQ(ids(), c.after_the_drop);

    std::vector<char> settings = server_.settings();
    EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), server_.port), c.stopped ? handle : 0.0);
    send_all(handle, {insert(3)});
    EXPECT_EQ(ids(), c.at_the_end);
    sbMySQL_Free(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HeldState,
    ::testing::Values(
        // The temporary table shadows the permanent one: after a silent
        // reconnect, the host's rows would land in the permanent table.
        HeldCase{"temporary_table",
                 {"CREATE TEMPORARY TABLE {t} (id INT)", "INSERT INTO {t} VALUES (1)"},
                 "",
                 true,
                 "3"},
        HeldCase{"table_lock",
                 {"LOCK TABLES {t} WRITE", "INSERT INTO {t} VALUES (1)"},
                 "1",
                 true,
                 "1,3"},
        HeldCase{"named_lock",
                 {"DO GET_LOCK('sabrel_test', 5)", "INSERT INTO {t} VALUES (1)"},
                 "1",
                 true,
                 "1,3"},
        HeldCase{"prepared_statement",
                 {"PREPARE sabrel_insert FROM 'INSERT INTO {t} VALUES (?)'", "SET @v = 1",
                  "EXECUTE sabrel_insert USING @v"},
                 "1",
                 true,
                 "1,3"},
        // The server no longer reports what changes: the time zone set after
        // that is unknown to the library.
        HeldCase{"tracking_turned_off",
                 {"SET session_track_system_variables = ''", "SET time_zone = '+05:00'",
                  "INSERT INTO {t} VALUES (1)"},
                 "1",
                 true,
                 "1,3"},
        // Released before the drop: nothing is held, and the handle goes on.
        HeldCase{"table_lock_released",
                 {"LOCK TABLES {t} WRITE", "INSERT INTO {t} VALUES (1)", "UNLOCK TABLES"},
                 "1,2",
                 false,
                 "1,2,3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
