// Connections that the server drops, and transactions they cut.
#include "fault_server.h"
#include "sabrel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

using Reconnect = FaultServerTest;

// --- a dropped connection comes back --------------------------------------

class DroppedConnection : public Reconnect, public ::testing::WithParamInterface<DropCause> {};

// Each cause ends the server side of the connection between two statements.
// The statement after it finds the connection gone, reconnects and lands, and
// so does every one after that.
TEST_P(DroppedConnection, next_statement_reconnects_and_lands) {
    const DropCause& cause = GetParam();
    use_table("sabrel_drop_"s + cause.name, "id INT");
    prepare_for(cause);
    const double handle = connected_handle();
    const unsigned long first_session = mysql_thread_id(object_of(handle));
    send_all(handle, {insert(1)});

    drop_by(cause, handle);
    if (HasFatalFailure()) return;
    send_all(handle, {insert(2), insert(3), "SELECT * FROM " + table_, insert(4)});

    EXPECT_EQ(ids(), "1,2,3,4");
    EXPECT_NE(mysql_thread_id(object_of(handle)), first_session);
    sbMySQL_Free(handle);
}

// A statement larger than the server's max_allowed_packet: the server refuses
// it and closes the connection. That statement is lost; the next lands.
void send_oversized(FaultServerTest&, double handle) {
    const std::string big = "DO '" + std::string(256 * 1024, 'x') + "'";
    EXPECT_EQ(sbMySQL_WyslijZapytanie(handle, big.c_str()), 0);
}

std::vector<DropCause> all_drop_causes() {
    std::vector<DropCause> causes = drop_causes();
    causes.push_back({"statement_over_max_allowed_packet", "SET GLOBAL max_allowed_packet = 65536",
                      "SET GLOBAL max_allowed_packet = 67108864", send_oversized});
    return causes;
}

INSTANTIATE_TEST_SUITE_P(Causes, DroppedConnection, ::testing::ValuesIn(all_drop_causes()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a transaction cut by a drop -------------------------------------------

struct CutTransaction {
    const char* opener;
    const char* visible_at_the_end;  // a last INSERT commits on its own only without autocommit off

    friend void PrintTo(const CutTransaction& c, std::ostream* os) { *os << c.opener; }
};

class TransactionCut : public Reconnect, public ::testing::WithParamInterface<CutTransaction> {};

// The drop is found before the COMMIT is sent: the transaction is replayed
// whole on the new connection and commits as one, at the host's COMMIT, with
// autocommit off again where the host had turned it off.
TEST_P(TransactionCut, before_its_commit_is_replayed_whole) {
    const CutTransaction& c = GetParam();
    use_table("sabrel_cut_transaction", "id INT");
    const double handle = connected_handle();
    send_all(handle, {c.opener, insert(1)});
    kill_session(handle);
    send_all(handle, {insert(2)});
    EXPECT_EQ(ids(), "") << "a part of the transaction committed on its own";
    send_all(handle, {"COMMIT"});
    EXPECT_EQ(ids(), "1,2");

    send_all(handle, {insert(3), "COMMIT", insert(4)});
    EXPECT_EQ(ids(), c.visible_at_the_end);
    sbMySQL_Free(handle);
}

INSTANTIATE_TEST_SUITE_P(Openers, TransactionCut,
                         ::testing::Values(CutTransaction{"BEGIN", "1,2,3,4"},
                                           CutTransaction{"START TRANSACTION", "1,2,3,4"},
                                           CutTransaction{"SET autocommit = 0", "1,2,3"}),
                         [](const auto& info) {
                             std::string name = info.param.opener;
                             for (char& ch : name) ch = std::isalnum(ch) ? ch : '_';
                             return name;
                         });

struct UnsafeReplay {
    const char* name;
    // Between the drop and the next statement, over the test's own connection.
    void (*meanwhile)(Reconnect&);
    std::vector<std::string> transaction;  // after BEGIN; "{t}" is the table
};

class TransactionNotReplayed : public Reconnect,
                               public ::testing::WithParamInterface<UnsafeReplay> {};

// Where replaying cannot give the same transaction, none of it commits: the
// server refuses every write until the host ends the transaction. After that,
// statements land again.
TEST_P(TransactionNotReplayed, commits_nothing_and_the_host_carries_on_after_its_end) {
    const UnsafeReplay& c = GetParam();
    use_table("sabrel_not_replayed", "id INT AUTO_INCREMENT PRIMARY KEY, note LONGTEXT");
    const double handle = connected_handle();
    send_all(handle, {"BEGIN"});
    for (const std::string& statement : c.transaction) send_all(handle, {with_table(statement)});
    kill_session(handle);
    if (c.meanwhile) c.meanwhile(*this);
    send_all(handle, {"INSERT INTO " + table_ + " (note) VALUES ('cut')", "COMMIT",
                      "INSERT INTO " + table_ + " (note) VALUES ('after')"});

    EXPECT_EQ(query_value("SELECT GROUP_CONCAT(note ORDER BY id) FROM " + table_),
              c.meanwhile ? "meanwhile,after" : "after");
    sbMySQL_Free(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, TransactionNotReplayed,
    ::testing::Values(
        // Another session takes the next AUTO_INCREMENT value: the replayed
        // INSERT would report another id than the first time.
        UnsafeReplay{"another_insert_id",
                     [](Reconnect& t) {
                         t.admin(
                             "INSERT INTO sabrel_test.sabrel_not_replayed (note) VALUES "
                             "('meanwhile')");
                     },
                     {"INSERT INTO {t} (note) VALUES ('first')"}},
        // More than the replay buffer holds (the ids are the host's own, so
        // that a replay would report the same ones).
        UnsafeReplay{"larger_than_a_mebibyte",
                     nullptr,
                     {"INSERT INTO {t} VALUES (1, REPEAT('x', 10))",
                      "INSERT INTO {t} VALUES (2, '" + std::string(600 * 1024, 'y') + "')",
                      "INSERT INTO {t} VALUES (3, '" + std::string(600 * 1024, 'z') + "')"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A statement cut on its way inside a transaction (the server's side of the
// connection killed while it runs) was rolled back with the transaction: it is
// replayed with it, once.
TEST_F(Reconnect, statement_cut_on_its_way_in_a_transaction_is_replayed_with_it) {
    use_table("sabrel_cut_on_its_way", "id INT");
    const double handle = connected_handle();
    const unsigned long session = mysql_thread_id(object_of(handle));
    send_all(handle, {"BEGIN", insert(1)});
    std::thread killer([&] {
        // A connection of its own: the test's is the main thread's.
        std::string why;
        TestServer admin = server_;
        admin.user = server_.admin_user;
        admin.password = server_.admin_password;
        Connection own = connect_directly(admin, why);
        const std::string running =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
            std::to_string(session) + " AND INFO LIKE '%SLEEP%'";
        eventually([&] {
            mysql_query(own.get(), running.c_str());
            MYSQL_RES* result = mysql_store_result(own.get());
            MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
            const bool found = row && std::string(row[0]) != "0";
            if (result) mysql_free_result(result);
            return found;
        });
        mysql_query(own.get(), ("KILL CONNECTION " + std::to_string(session)).c_str());
    });
    send_all(handle, {"INSERT INTO " + table_ + " SELECT 2 FROM (SELECT SLEEP(1)) AS s"});
    killer.join();
    EXPECT_EQ(ids(), "");
    send_all(handle, {insert(3), "COMMIT"});

    EXPECT_EQ(ids(), "1,2,3");
    sbMySQL_Free(handle);
}

TEST_F(Reconnect, after_a_finished_transaction_the_handle_reconnects_again) {
    use_table("sabrel_after_transaction", "id INT");
    const double handle = connected_handle();
    send_all(handle, {"BEGIN", insert(1), "COMMIT"});
    kill_session(handle);
    send_all(handle, {insert(2), "BEGIN", insert(3), "ROLLBACK"});
    kill_session(handle);
    send_all(handle, {insert(4)});

    EXPECT_EQ(ids(), "1,2,4");
    sbMySQL_Free(handle);
}

// --- what never reaches a server -------------------------------------------

TEST_F(Reconnect, ports_out_of_range_fail_without_a_connection_to_any_server) {
    const std::int32_t ports[] = {-1, 65536, server_.port + 65536};
    const long connections_before = global_status("Connections");
    for (const std::int32_t port : ports) {
        const double handle = sbMySQL_Init();
        std::vector<char> settings = server_.settings();
        EXPECT_EQ(sbMySQL_Polacz(handle, settings.data(), port), 0.0) << "port " << port;
        sbMySQL_Free(handle);
    }
    EXPECT_EQ(global_status("Connections"), connections_before);
}

// The client library can read a file of the host's and send it, for a
// statement or for any server that asks; every connection refuses, also after
// a reconnect.
TEST_F(Reconnect, load_data_local_reads_no_file_of_the_host) {
    use_table("sabrel_local_infile", "id INT");
    std::string path = temporary_file("7\n8\n");
    for (char& ch : path) ch = ch == '\\' ? '/' : ch;  // a Windows path, in SQL
    const std::string load = "LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE " + table_ + " (id)";

    const double handle = connected_handle();
    send_all(handle, {load});
    kill_session(handle);
    send_all(handle, {load, insert(1)});

    EXPECT_EQ(ids(), "1");
    sbMySQL_Free(handle);
    std::remove(path.c_str());
}

}  // namespace
