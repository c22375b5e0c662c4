// The script reader of sabrel-run against what the mariadb client sends for the
// same script (the expectations were read from a server's general log).
#include "script_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Statements = std::vector<std::string>;
using namespace std::string_literals;

// One script with either the exact statements it must split into or the error it must fail with.
struct SplitCase {
    const char* name;
    std::string script;
    Statements statements;
    const char* error = "";  // a part of the message, or "" when the split succeeds
    int error_line = 0;

    // Lets gtest name a failing parameter by its case name instead of dumping its bytes.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

const SplitCase kCases[] = {
    {"statements_end_at_the_delimiter",
     "SELECT 1; SELECT 2;\nSELECT 3;",
     {"SELECT 1", "SELECT 2", "SELECT 3"}},
    {"last_statement_needs_no_terminator", "SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
    {"empty_statements_are_skipped", ";\n;;SELECT 3;;", {"SELECT 3"}},
    {"delimiter_inside_quotes_is_text",
     "SELECT 'a;b', \"c;d\", `e;f`;",
     {"SELECT 'a;b', \"c;d\", `e;f`"}},
    {"comment_markers_inside_quotes_are_text",
     "SELECT '-- x', \"# y\", '/* z */';",
     {"SELECT '-- x', \"# y\", '/* z */'"}},
    {"backslash_escapes_inside_strings",
     R"(SELECT 'it''s', 'back\'slash\\', "q\";";)",
     {R"(SELECT 'it''s', 'back\'slash\\', "q\";")"}},
    {"backslash_is_no_escape_inside_backticks", "SELECT 1 AS `a\\`;", {"SELECT 1 AS `a\\`"}},
    {"quotes_may_span_lines", "SELECT 'a  \nb;';", {"SELECT 'a  \nb;'"}},
    {"hash_comment_is_dropped_and_its_line_end_kept", "SELECT 1 # c\n, 2;", {"SELECT 1 \n, 2"}},
    {"dash_comment_needs_a_space_after_the_dashes",
     "SELECT 1 -- c\n, 2;\nSELECT 10--1\n;",
     {"SELECT 1 \n, 2", "SELECT 10--1"}},
    {"dash_comment_may_end_the_line_or_take_a_tab",
     "SELECT 1 --\n, 2 --\tx\n;",
     {"SELECT 1 \n, 2"}},
    {"block_comment_leaves_a_space_between_words",
     "SELECT/* x */3; SELECT /* c */ 2;",
     {"SELECT 3", "SELECT  2"}},
    {"block_comment_may_span_lines", "SELECT 11 /* multi\nline */ , 12;", {"SELECT 11  , 12"}},
    {"comments_around_a_statement_vanish",
     "/* a */ /* b */\n-- c\n\n  SELECT 5 /* d */;\n# e",
     {"SELECT 5"}},
    {"optimizer_hint_is_a_comment", "SELECT /*+ hint */ 8;", {"SELECT  8"}},
    {"executable_comments_are_kept",
     "/*!40101 SET @a = 5 */;\n/*M!100100 SELECT 7 */;\nSELECT 1 /*! , 2 */;",
     {"/*!40101 SET @a = 5 */", "/*M!100100 SELECT 7 */", "SELECT 1 /*! , 2 */"}},
    {"delimiter_inside_executable_comment_ends_the_statement",
     "/*!50003 SELECT 1; */;",
     {"/*!50003 SELECT 1", "*/"}},
    {"executable_comments_need_no_end", "SELECT 1;\n/*! SELECT 2", {"SELECT 1", "/*! SELECT 2"}},
    {"dashes_start_a_comment_at_the_start_of_a_statement",
     "--- x\n--y\nSELECT 1 --1\n; --z\n",
     {"SELECT 1 --1"}},
    {"byte_order_mark_is_dropped", "\xEF\xBB\xBFSELECT 1;", {"SELECT 1"}},

    {"use_becomes_a_statement",
     "use db1\nSELECT 1;\nUSE `we``ird` more\n\\u db2\nuse db3;",
     {"USE `db1`", "SELECT 1", "USE `we``ird`", "USE `db2`", "USE `db3`"}},
    {"use_goes_before_the_statement_it_interrupts",
     "SELECT 1, \\u db\n2;",
     {"USE `db`", "SELECT 1, \n2"}},
    {"use_under_a_delimiter_takes_the_line_as_the_client_does",
     "delimiter ||;\nuse mtr||\nSELECT 1||;",
     {"USE `mtr||`", "SELECT 1"}},
    {"quoted_delimiters_lose_their_quotes",
     "delimiter ':'\nSELECT 1:\nDELIMITER \"$$\" # note\nSELECT 2$$",
     {"SELECT 1", "SELECT 2"}},
    // The chunk "SELECT 2; SELECT 3" holds two statements: the server runs
    // them one by one.
    {"short_delimiter_command_anywhere",
     "SELECT 1; \\d //\nSELECT 2; SELECT 3//",
     {"SELECT 1", "SELECT 2", "SELECT 3"}},
    // Long forms only start a statement: inside one they are text.
    {"go_and_ego_end_a_statement",
     "SELECT 1 \\g SELECT 2\\G\nSELECT 3\ngo\n;\ngo\nSELECT 4;",
     {"SELECT 1", "SELECT 2", "SELECT 3\ngo", "SELECT 4"}},
    {"clear_drops_the_statement_so_far",
     "SELECT 'x' \\c SELECT 3;\nSELECT 4\nclear\nSELECT 5;",
     {"SELECT 3", "SELECT 4\nclear\nSELECT 5"}},
    {"quit_sends_the_statement_so_far_and_ends_the_input",
     "SELECT 1;\nSELECT 2 \\q SELECT 3;\nSELECT 4;",
     {"SELECT 1", "SELECT 2"}},
    {"exit_and_quit_on_their_own_line", "SELECT 1;\nexit\nSELECT 2;", {"SELECT 1"}},
    {"commands_written_as_statements_are_not_sent",
     "SELECT 1; go;\nclear;\nnotee;\nquit;\nSELECT 2;",
     {"SELECT 1"}},
    {"output_commands_are_ignored",
     "tee out.txt\nprompt x>\nwarnings\nSELECT 1 \\W;\npager less\nprint\nstatus\nhelp\n",
     {"SELECT 1"}},
    {"backslashes_in_quotes_and_null_are_text",
     "SELECT '\\q', \"\\c\", \\N;",
     {"SELECT '\\q', \"\\c\", \\N"}},
    {"sandbox_alone_is_harmless",
     "/*M!999999\\- enable the sandbox mode */\nSELECT 1;",
     {"/*M!999999 enable the sandbox mode */\nSELECT 1"}},
    {"charset_becomes_set_names",
     "charset utf8mb4\n\\C latin1\nSELECT 1;",
     {"SET NAMES utf8mb4", "SET NAMES latin1", "SELECT 1"}},
    // 0x95 0x5C is one gbk character: its second byte is no backslash.
    {"charset_with_ascii_bytes_inside_characters",
     "\\C gbk\nSELECT '\x95\\';",
     {"SET NAMES gbk", "SELECT '\x95\\'"}},

    {"line_white_space_inside_a_statement_is_kept",
     "SELECT 1   \n  , 2   ;",
     {"SELECT 1   \n  , 2"}},
    {"crlf_line_ends_count_as_lf",
     "SELECT 1;\r\nSELECT 1\r\n, 2\r\n;\r\n",
     {"SELECT 1", "SELECT 1\n, 2"}},
    {"procedure_under_delimiter",
     "delimiter //\nCREATE PROCEDURE p1()\nBEGIN\n  -- body comment\n  SELECT 1; /* c */ SELECT "
     "2;\nEND//\nDELIMITER ;\nSELECT 11;",
     {"CREATE PROCEDURE p1()\nBEGIN\n  \n  SELECT 1;  SELECT 2;\nEND", "SELECT 11"}},
    {"delimiters_of_several_characters_in_any_case",
     "DELIMITER $$ rest\nSELECT 1$$\nDELIMITER ;;\nSELECT 2;; SELECT 3;;\n  delimiter ;\nSELECT 4;",
     {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 4"}},
    // The DELIMITER line waits for the old delimiter, which then ends it, and
    // the delimiter becomes "//SELECT": so the client does.
    {"delimiter_after_a_statement_on_its_line_waits_for_the_delimiter",
     "SELECT 1; DELIMITER //\nSELECT 2//;\nSELECT 3//SELECT",
     {"SELECT 1", "SELECT 3"}},
    {"delimiter_word_inside_a_statement_is_text",
     "SELECT a,\ndelimiter FROM t;",
     {"SELECT a,\ndelimiter FROM t"}},
    {"trigger_as_dumps_write_it",
     "DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN "
     "SET NEW.a = 1; END */;;\nDELIMITER ;\nSELECT 1;",
     {"/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = 1; "
      "END */",
      "SELECT 1"}},
    // Text between two delimiters that holds several statements: the client
    // sends it as one, for the server to run in its multi-statement mode; the
    // library's connection runs one statement per call, so each goes alone.
    {"drop_and_create_procedure_between_two_delimiters",
     "DELIMITER $$\nDROP PROCEDURE IF EXISTS p;\nCREATE PROCEDURE p () BEGIN SELECT ';'; "
     "SELECT 2; END$$\nDELIMITER ;\n",
     {"DROP PROCEDURE IF EXISTS p", "CREATE PROCEDURE p () BEGIN SELECT ';'; SELECT 2; END"}},
    {"statements_then_a_trigger_with_a_definer",
     "DELIMITER //\nSET @x = 'a;b'; SET @y = \"c\\\";d\";\n"
     "CREATE DEFINER=`root`@`%` TRIGGER t AFTER INSERT ON x FOR EACH ROW BEGIN UPDATE y "
     "SET n = n + 1; END//",
     {"SET @x = 'a;b'", "SET @y = \"c\\\";d\"",
      "CREATE DEFINER=`root`@`%` TRIGGER t AFTER INSERT ON x FOR EACH ROW BEGIN UPDATE y SET n = n "
      "+ 1; END"}},
    {"routine_without_begin_after_a_drop",
     "DELIMITER ;;\nDROP FUNCTION IF EXISTS f; "
     "CREATE OR REPLACE FUNCTION f() RETURNS INT RETURN 1;;",
     {"DROP FUNCTION IF EXISTS f", "CREATE OR REPLACE FUNCTION f() RETURNS INT RETURN 1"}},
    {"compound_statements_outside_routines",
     "DELIMITER //\nDROP TABLE IF EXISTS t; BEGIN NOT ATOMIC SELECT 1; END//\nIF 1 THEN SELECT 1; "
     "END IF//\nSET @n = 0; lbl: LOOP SET @n = @n + 1; IF @n > 2 THEN LEAVE lbl; END IF; END LOOP "
     "lbl//\n/*!50003 SET @z = 1 */; /*!50003 CREATE*/ /*!50003 EVENT e ON SCHEDULE EVERY 1 DAY DO "
     "BEGIN DELETE FROM t; END */ //",
     {"DROP TABLE IF EXISTS t", "BEGIN NOT ATOMIC SELECT 1; END", "IF 1 THEN SELECT 1; END IF",
      "SET @n = 0", "lbl: LOOP SET @n = @n + 1; IF @n > 2 THEN LEAVE lbl; END IF; END LOOP lbl",
      "/*!50003 SET @z = 1 */",
      "/*!50003 CREATE*/ /*!50003 EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END */"}},
    {"one_statement_between_two_delimiters_goes_as_written",
     "DELIMITER //\nSELECT 1;//\nCREATE PROCEDURE p() BEGIN SELECT 1; END;//\nSELECT 'a;b'//",
     {"SELECT 1;", "CREATE PROCEDURE p() BEGIN SELECT 1; END;", "SELECT 'a;b'"}},
    {"compound_body_followed_by_more_text",
     "SELECT 1;\nDELIMITER $$\nDROP PROCEDURE p; CREATE PROCEDURE p() BEGIN SELECT 1; END;\n"
     "SELECT 2$$",
     {},
     "compound statement",
     3},
    {"routine_without_begin_followed_by_more_text",
     "DELIMITER $$\nCREATE FUNCTION f() RETURNS INT RETURN 1; SELECT 2$$",
     {},
     "compound statement",
     2},

    {"unterminated_string", "SELECT 1;\nSELECT 'x\n;\n", {}, "unterminated string", 2},
    {"unterminated_string_ending_in_an_escaped_quote",
     "SELECT 'abc\\'",
     {},
     "unterminated string",
     1},
    {"unterminated_double_quoted_string", "\n\nSELECT \"x;", {}, "unterminated string", 3},
    {"unterminated_identifier", "SELECT `x;\n", {}, "unterminated identifier", 1},
    {"unterminated_comment", "SELECT 1;\n\n/* never\nclosed", {}, "unterminated comment", 3},
    {"delimiter_without_a_delimiter", "SELECT 1;\nDELIMITER\nSELECT 2;", {}, "DELIMITER", 2},
    {"delimiter_with_a_backslash", "DELIMITER \\\\\nSELECT 2;", {}, "backslash", 1},
    {"delimiter_longer_than_the_client_takes",
     "SELECT 1;\ndelimiter 0123456789abcdef",
     {},
     "15 bytes",
     2},
    {"unknown_command", "SELECT 1;\nSELECT 2 \\k;", {}, "unknown command '\\k'", 2},
    {"system_never_runs", "SELECT 1;\n\\! rm -rf /tmp/x", {}, "never", 2},
    {"system_long_form", "system ls\n", {}, "never", 1},
    {"connect_is_refused", "SELECT 1;\nconnect other_db", {}, "SETTINGS", 2},
    {"use_without_a_database", "SELECT 1;\nuse\n", {}, "USE must be followed", 2},
    {"charset_of_wide_characters", "charset utf16\n", {}, "more than one byte", 1},
    {"source_without_a_file", "source\n", {}, "file name", 1},
    {"source_of_a_missing_file",
     "SELECT 1;\nsource /nonexistent/x.sql\n",
     {},
     "cannot open '/nonexistent/x.sql'",
     2},
    {"source_inside_a_statement", "SELECT 1\n\\. x.sql\n;", {}, "unfinished statement", 2},
    {"source_after_sandbox", "\\-\nsource x.sql\n", {}, "sandbox", 2},
    {"nul_byte", "SELECT 1;\nSELECT '\0';"s, {}, "NUL", 2},
};

// Holds no state of its own: each instance runs one SplitCase.
class ReadScript : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReadScript, splits_as_the_mariadb_client_does) {
    const SplitCase& c = GetParam();
    const sabrel::SplitResult result = sabrel::split_sql(c.script);
    // A non-empty fragment in `error` marks a case that must fail.
    if (*c.error) {
        // The case only needs to name a fragment of the message, not the whole text.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(result.error_line, c.error_line);
        // split_sql clears what was sent before the failure, so even statements that came first,
        // like "SELECT 1" in unterminated_string, must not show.
        EXPECT_TRUE(result.statements.empty());
    } else {
        EXPECT_TRUE(result.ok()) << result.error << " at line " << result.error_line;
        // Compares the whole sequence, so a missing, extra or reordered statement fails the case.
        EXPECT_EQ(result.statements, c.statements);
    }
}

// Names each instance after its case; every name uses only letters, digits and underscores, as
// gtest needs.
INSTANTIATE_TEST_SUITE_P(Cases, ReadScript, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs of one run: each starts with ";" and out of sandbox mode, but the
// connection keeps the character set that one of them chose.
TEST(ScriptReader, inputs_start_afresh_but_for_the_charset) {
    // Statements are copied by pointer and length, so the bytes the reader passed are kept
    // exactly.
    Statements sent;
    sabrel::ScriptReader reader(
        [&](const char* statement, std::size_t length) { sent.emplace_back(statement, length); });
    // The first input turns sandbox mode on, sets gbk and sets the delimiter to //. Afterwards the
    // second input's SELECT still ends at ";", gbk still makes 0x95 0x5C one character so the
    // quote closes, and source is refused for the missing file rather than for sandbox mode.
    const std::string first = "\\-\n\\C gbk\ndelimiter //\n";
    const std::string second = "SELECT '\x95\\';\nsource /nonexistent.sql\n";
    sabrel::TextLines first_lines(first), second_lines(second);
    ASSERT_TRUE(reader.read(first_lines, "first"));
    // The failure comes from the source line, but the statements sent before it stay in `sent`.
    ASSERT_FALSE(reader.read(second_lines, "second"));
    EXPECT_EQ(sent, (Statements{"SET NAMES gbk", "SELECT '\x95\\'"}));
    EXPECT_NE(reader.error().message.find("cannot open"), std::string::npos)
        << reader.error().message;
}

// Sourced files, in a folder of their own.
class SourceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name joins the random seed and the test name, so neither two tests of this fixture
        // nor two runs with different seeds share files.
        folder_ =
            std::filesystem::temp_directory_path() /
            ("sabrel_sources_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Writes in binary so line ends reach the file as given; returns the path for use in source
    // commands.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path folder_;
};

// inner.sql switches to $$, and the expected statements show that the switch stays in force after
// it returns: "SELECT 'outer again'$$" and "SELECT 2$$" both end at it. "\\." is the short form of
// source.
TEST_F(SourceFiles, nest_and_leave_their_delimiter) {
    const std::string inner = write("inner.sql", "SELECT 'inner';\nDELIMITER $$\n");
    const std::string outer =
        write("outer.sql", "SELECT 'outer';\nsource " + inner + "\nSELECT 'outer again'$$");
    const sabrel::SplitResult result =
        sabrel::split_sql("SELECT 1;\n\\. " + outer + "\nSELECT 2$$");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.statements, (Statements{"SELECT 1", "SELECT 'outer'", "SELECT 'inner'",
                                             "SELECT 'outer again'", "SELECT 2"}));
}

TEST_F(SourceFiles, that_source_themselves_are_an_error_where_the_cycle_closes) {
    // The path is built before a.sql exists because b.sql has to name it.
    const std::string a = (folder_ / "a.sql").string();
    const std::string b = write("b.sql", "SELECT 'b';\n\nsource " + a + "\n");
    write("a.sql", "SELECT 'a';\nsource " + b + "\n");
    // Statements are dropped here; only the error is checked.
    sabrel::ScriptReader reader([](const char*, std::size_t) {});
    const std::string script = "source " + a + "\n";
    sabrel::TextLines lines(script);
    ASSERT_FALSE(reader.read(lines, "main"));
    EXPECT_EQ(reader.error().file, b) << reader.error().message;
    EXPECT_EQ(reader.error().line, 3);
    EXPECT_NE(reader.error().message.find("sources itself"), std::string::npos);
}

// quit ends only the sourced file; the outer script goes on until its own exit.
TEST_F(SourceFiles, end_their_own_input_at_quit) {
    const std::string quits = write("quits.sql", "SELECT 'in';\nquit\nSELECT 'never';\n");
    const sabrel::SplitResult result =
        sabrel::split_sql("source " + quits + "\nSELECT 'after';\nexit\nSELECT 'never';");
    EXPECT_EQ(result.statements, (Statements{"SELECT 'in'", "SELECT 'after'"}));
}

}  // namespace
