#!/usr/bin/env python3
"""What a script left on the server, in a form two runs can be compared by:
every table (its definition, and its rows as a count and a checksum), view,
trigger, routine and event of every schema but the server's own live ones.
Left out: columns that hold the time of the run (timestamps and datetimes
the server fills in), the general log, and the statistics InnoDB keeps.

usage: describe_server.py   (reads the client's options from SABREL_CLIENT_CNF)
"""
import os
import subprocess
import sys

CNF = os.environ["SABREL_CLIENT_CNF"]
SKIPPED_SCHEMAS = ("information_schema", "performance_schema")
SKIPPED_TABLES = {("mysql", "general_log"), ("mysql", "slow_log"),
                  ("mysql", "innodb_table_stats"), ("mysql", "innodb_index_stats")}


def query(sql):
    """The rows, each a list of fields; batch mode writes a line end in a field as \\n."""
    out = subprocess.run(["mariadb", "--defaults-file=" + CNF, "--batch", "--skip-column-names",
                          "-e", sql], check=True, capture_output=True).stdout
    return [line.split("\t") for line in out.decode("utf-8", "backslashreplace").splitlines()]


def text(rows):
    return "\n".join("\t".join(row) for row in rows)


def schemas():
    skipped = ",".join("'%s'" % s for s in SKIPPED_SCHEMAS)
    return [row[0] for row in query(
        "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME NOT IN (%s) "
        "ORDER BY SCHEMA_NAME" % skipped)]


def quoted(name):
    return "`" + name.replace("`", "``") + "`"


def describe(schema):
    print("== schema", schema)
    tables = query("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
                   "WHERE TABLE_SCHEMA = '%s' ORDER BY TABLE_NAME" % schema)
    for name, kind in tables:
        if (schema, name) in SKIPPED_TABLES:
            continue
        full = quoted(schema) + "." + quoted(name)
        if kind == "VIEW":
            print("view", name, text(query(
                "SELECT VIEW_DEFINITION, CHECK_OPTION, SECURITY_TYPE FROM information_schema.VIEWS "
                "WHERE TABLE_SCHEMA = '%s' AND TABLE_NAME = '%s'" % (schema, name))))
            continue
        definition = text(query("SHOW CREATE TABLE " + full))
        definition = " ".join(w for w in definition.split() if not w.startswith("AUTO_INCREMENT="))
        columns = [row[0] for row in query(
            "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%s' "
            "AND TABLE_NAME = '%s' AND NOT (DATA_TYPE IN ('timestamp', 'datetime') AND "
            "(TABLE_SCHEMA = 'mysql' OR COLUMN_DEFAULT LIKE 'current_timestamp%%' OR "
            "EXTRA LIKE '%%on update%%')) ORDER BY ORDINAL_POSITION" % (schema, name))]
        rows = "0\t0"
        if columns:
            rows = text(query("SELECT COUNT(*), COALESCE(BIT_XOR(CRC32(CONCAT_WS(0x1f, %s))), 0) "
                              "FROM %s" % (", ".join("COALESCE(HEX(%s), 'NULL')" % quoted(c)
                                                     for c in columns), full)))
        print("table", name, "rows", rows)
        print("  ", definition)
    for what, sql in (
            ("routine", "SELECT ROUTINE_TYPE, ROUTINE_NAME, DTD_IDENTIFIER, IS_DETERMINISTIC, "
                        "SQL_DATA_ACCESS, ROUTINE_DEFINITION FROM information_schema.ROUTINES "
                        "WHERE ROUTINE_SCHEMA = '%s' ORDER BY ROUTINE_TYPE, ROUTINE_NAME"),
            ("parameter", "SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, "
                          "DTD_IDENTIFIER FROM information_schema.PARAMETERS WHERE "
                          "SPECIFIC_SCHEMA = '%s' ORDER BY SPECIFIC_NAME, ORDINAL_POSITION"),
            ("trigger", "SELECT TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_TIMING, "
                        "ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE "
                        "TRIGGER_SCHEMA = '%s' ORDER BY TRIGGER_NAME"),
            ("event", "SELECT EVENT_NAME, EVENT_TYPE, INTERVAL_VALUE, INTERVAL_FIELD, STATUS, "
                      "ON_COMPLETION, EVENT_DEFINITION FROM information_schema.EVENTS WHERE "
                      "EVENT_SCHEMA = '%s' ORDER BY EVENT_NAME")):
        for row in query(sql % schema):
            print(what, "\t".join(row))


def main():
    for schema in schemas():
        describe(schema)


if __name__ == "__main__":
    sys.exit(main())
