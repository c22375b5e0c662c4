// The splitter of sabrel-run against what the mariadb client sends for the
// same script (the expectations were read from a server's general log).
#include "sql_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Statements = std::vector<std::string>;

// One row of the table: a script and the statements split_sql must return for it, or, for a
// failing script, what its error must say.
struct SplitCase {
    const char* name;
    std::string script;
    Statements statements;
    // The test branches on the first character, so the empty default selects the success path and
    // any text selects the error path.
    const char* error = "";  // a part of the message, or "" when the split succeeds
    int error_line = 0;

    // Lets gtest print just the case name for a failing parameter instead of dumping the struct's
    // bytes.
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
    {"delimiter_right_after_a_statement",
     "SELECT 1; DELIMITER //\nSELECT 2//",
     {"SELECT 1", "SELECT 2"}},
    {"delimiter_word_inside_a_statement_is_text",
     "SELECT a,\ndelimiter FROM t;",
     {"SELECT a,\ndelimiter FROM t"}},
    {"trigger_as_dumps_write_it",
     "DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN "
     "SET NEW.a = 1; END */;;\nDELIMITER ;\nSELECT 1;",
     {"/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = 1; "
      "END */",
      "SELECT 1"}},

    {"unterminated_string", "SELECT 1;\nSELECT 'x\n;\n", {}, "unterminated string", 2},
    {"unterminated_string_ending_in_an_escaped_quote",
     "SELECT 'abc\\'",
     {},
     "unterminated string",
     1},
    {"unterminated_double_quoted_string", "\n\nSELECT \"x;", {}, "unterminated string", 3},
    {"unterminated_identifier", "SELECT `x;\n", {}, "unterminated identifier", 1},
    {"unterminated_comment", "SELECT 1;\n\n/* never\nclosed", {}, "unterminated comment", 3},
    {"unterminated_executable_comment", "SELECT 1;\n/*! SELECT 2", {}, "unterminated comment", 2},
    {"delimiter_without_a_delimiter", "SELECT 1;\nDELIMITER\nSELECT 2;", {}, "DELIMITER", 2},
    {"delimiter_with_a_backslash", "DELIMITER \\\\\nSELECT 2;", {}, "backslash", 1},
};

class SqlSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SqlSplit, splits_as_the_mariadb_client_does) {
    const SplitCase& c = GetParam();
    const sabrel::SplitResult result = sabrel::split_sql(c.script);
    // An error must contain the fragment and name the right line, and it must also discard the
    // statements that parsed before it, such as the "SELECT 1" ahead of an unterminated string.
    if (*c.error) {
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(result.error_line, c.error_line);
        EXPECT_TRUE(result.statements.empty());
    } else {
        // ok() is checked first so that a wrong split also prints the splitter's error and line.
        EXPECT_TRUE(result.ok()) << result.error << " at line " << result.error_line;
        EXPECT_EQ(result.statements, c.statements);
    }
}

// Test names come from the case names, so each must stay a valid gtest identifier made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SqlSplit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
