#!/usr/bin/env python3
"""Writes a dump as mariadb-dump writes table data: extended INSERTs of about
STATEMENT_MB each, TOTAL_MB in all, into table bench_dump, whose CREATE TABLE
comes first. The rows mix numbers, strings with quotes, backslashes and ';',
and NULLs, so that the reader meets what real dumps hold.

usage: make_dump.py TOTAL_MB STATEMENT_MB OUT"""
import random
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    total = int(float(sys.argv[1]) * 1e6)
    per_statement = int(float(sys.argv[2]) * 1e6)
    rng = random.Random(1)
    words = ["alpha", "beta", "O\\'Brien", "semi;colon", "back\\\\slash", "\\\"quoted\\\"",
             "tab\\there", "line\\nend", "zażółć", "price: 5$", "-- not a comment", "#hash"]
    # Rows are drawn from a pool, so that writing 300 MB takes seconds.
    pool = []
    for k in range(4096):
        text = " ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))
        other = "NULL" if k % 7 == 0 else "'" + rng.choice(words) + "'"
        pool.append(f"({{id}},{rng.randint(-10**9, 10**9)},'{text}',{other},{rng.random():.6f})")
    written = 0
    row_id = 0
    with open(sys.argv[3], "w", encoding="utf-8", newline="\n") as out:
        out.write("DROP TABLE IF EXISTS bench_dump;\n"
                  "CREATE TABLE bench_dump (id INT PRIMARY KEY, n INT, text VARCHAR(400), "
                  "other VARCHAR(40), x DOUBLE) ENGINE=InnoDB;\n"
                  "/*!40000 ALTER TABLE bench_dump DISABLE KEYS */;\n")
        while written < total:
            parts = []
            size = 0
            while size < per_statement:
                row_id += 1
                row = pool[row_id % len(pool)].format(id=row_id)
                parts.append(row)
                size += len(row) + 1
            statement = "INSERT INTO bench_dump VALUES " + ",".join(parts) + ";\n"
            out.write(statement)
            written += len(statement.encode("utf-8"))
        out.write("/*!40000 ALTER TABLE bench_dump ENABLE KEYS */;\n")


main()
