// What the bridge reads from a statement's text: the hints that decide what a
// dropped session takes with it.
#include "statement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A statement text and the two flags scan must report for it.
struct ScanCase {
    const char* text;
    bool assigns_user_variables;
    bool takes_named_lock;
};

// An assignment is a := or an INTO @name, even across a line break or with a backquoted name. A
// bare read of @v, @@ system variables, an @ inside a string literal and "into" as part of an
// identifier do not count. A named lock is GET_LOCK as a whole word in any case, with or without a
// space before its parenthesis. RELEASE_LOCK, IS_FREE_LOCK, my_get_lock and get_locks are not.
TEST(StatementScan, finds_user_variable_assignments_and_named_locks) {
    const ScanCase cases[] = {
        {"INSERT INTO t VALUES (1)", false, false},
        {"SELECT @v := 1", true, false},
        {"UPDATE t SET rank = (@r:=@r+1)", true, false},
        {"SELECT id INTO @v FROM t", true, false},
        {"SELECT id FROM t INTO\n\t@v", true, false},
        {"select id into @`odd name` from t", true, false},
        {"SELECT @v", false, false},
        {"SELECT @@time_zone, @@session.sql_mode", false, false},
        {"INSERT INTO t VALUES ('mail@example.com')", false, false},
        {"SELECT a FROM t WHERE b = @v", false, false},
        {"SELECT * FROM into_table WHERE x=@v", false, false},
        {"SELECT GET_LOCK('job', 10)", false, true},
        {"do get_lock ('job', 10)", false, true},
        {"SELECT IF(GET_LOCK('a', 0), 1, 0) INTO @got", true, true},
        {"SELECT RELEASE_LOCK('job'), IS_FREE_LOCK('job')", false, false},
        {"SELECT my_get_lock('job')", false, false},
        {"SELECT get_locks('job')", false, false},
        {"", false, false},
    };
    // Each case also checks that the scan covered the whole text, so length is the scanned byte
    // count up to the terminator.
    for (const ScanCase& c : cases) {
        const sabrel::Scan scan = sabrel::scan(c.text);
        EXPECT_EQ(scan.length, std::strlen(c.text)) << c.text;
        EXPECT_EQ(scan.assigns_user_variables, c.assigns_user_variables) << c.text;
        EXPECT_EQ(scan.takes_named_lock, c.takes_named_lock) << c.text;
    }
}

// The array holds an embedded NUL, so the scan stops at "SELECT 1" (8 bytes) and never sees the
// INTO @v behind it.
TEST(StatementScan, length_ends_at_the_first_nul) {
    const char text[] = "SELECT 1\0 INTO @v";
    const sabrel::Scan scan = sabrel::scan(text);
    EXPECT_EQ(scan.length, 8u);
    EXPECT_FALSE(scan.assigns_user_variables);
}

// A statement text and the verb it must be classed as.
struct VerbCase {
    const char* text;
    sabrel::Verb verb;
};

// The class comes from the leading keywords, after skipping white space, line and block comments,
// and the opening of an executable comment. SET autocommit and SET ROLE have their own verbs,
// while a user variable merely named like autocommit is a plain set. Statements that commit
// implicitly, such as most DDL, FLUSH PRIVILEGES or BEGIN, map to ends_transaction, but ROLLBACK
// TO a savepoint stays in the transaction. Empty text and an unterminated comment yield other.
TEST(StatementVerb, reads_the_first_keywords_past_comments) {
    using sabrel::Verb;
    const VerbCase cases[] = {
        {"SET time_zone = '+05:00'", Verb::set},
        {"set @v = 1", Verb::set},
        {"SET SESSION autocommit = 0", Verb::set_autocommit},
        {"SET @autocommit_like = 1", Verb::set},
        {"SET ROLE admin", Verb::set_role},
        {"USE shop", Verb::use},
        {"CALL p(@out)", Verb::call},
        {"PREPARE s FROM 'SELECT 1'", Verb::prepare},
        {"DEALLOCATE PREPARE s", Verb::deallocate},
        {"DROP PREPARE s", Verb::deallocate},
        {"CREATE TEMPORARY TABLE t (a INT)", Verb::create_temporary},
        {"CREATE OR REPLACE TEMPORARY TABLE t (a INT)", Verb::create_temporary},
        {"create table t (a int)", Verb::ends_transaction},
        {"DROP TEMPORARY TABLE t", Verb::drop_temporary},
        {"DROP TABLE t", Verb::ends_transaction},
        {"LOCK TABLES t WRITE", Verb::lock_tables},
        {"FLUSH TABLES WITH READ LOCK", Verb::lock_tables},
        {"FLUSH TABLES t FOR EXPORT", Verb::lock_tables},
        {"FLUSH PRIVILEGES", Verb::ends_transaction},
        {"UNLOCK TABLES", Verb::unlock_tables},
        {"COMMIT", Verb::ends_transaction},
        {"commit work", Verb::ends_transaction},
        {"ROLLBACK", Verb::ends_transaction},
        {"ROLLBACK TO SAVEPOINT a", Verb::stays_in_transaction},
        {"ROLLBACK WORK TO a", Verb::stays_in_transaction},
        {"BEGIN", Verb::ends_transaction},
        {"BEGIN NOT ATOMIC SELECT 1; END", Verb::other},
        {"START TRANSACTION", Verb::ends_transaction},
        {"ALTER TABLE t ADD b INT", Verb::ends_transaction},
        {"TRUNCATE t", Verb::ends_transaction},
        {"LOAD DATA INFILE 'x' INTO TABLE t", Verb::other},
        {"LOAD INDEX INTO CACHE t", Verb::ends_transaction},
        {"INSERT INTO t VALUES (1)", Verb::stays_in_transaction},
        {"  \n\tupdate t SET a = 1", Verb::stays_in_transaction},
        {"/* note */ DELETE FROM t", Verb::stays_in_transaction},
        {"-- note\n# more\nREPLACE INTO t VALUES (1)", Verb::stays_in_transaction},
        {"(SELECT 1) UNION (SELECT 2)", Verb::stays_in_transaction},
        {"WITH c AS (SELECT 1) SELECT * FROM c", Verb::stays_in_transaction},
        {"/*!40101 SET NAMES utf8mb4 */", Verb::set},
        {"/*M!100100 LOCK TABLES t WRITE */", Verb::lock_tables},
        {"/*!40000 ALTER TABLE t DISABLE KEYS */", Verb::ends_transaction},
        {"EXECUTE s", Verb::other},
        {"HANDLER t OPEN", Verb::other},
        {"", Verb::other},
        {"/* unterminated", Verb::other},
    };
    // verb takes an explicit length rather than reading to a terminator, so the test passes
    // strlen.
    for (const VerbCase& c : cases) {
        EXPECT_EQ(sabrel::verb(c.text, std::strlen(c.text)), c.verb) << c.text;
    }
}

}  // namespace
