"""Sends a few statements through Sabrel, then shows what a failed connect
looks like from Python.

usage: python3 example.py SETTINGS PORT TABLE
"""
import sys

from sabrel import Connection, SabrelError

settings, port, table = sys.argv[1], int(sys.argv[2]), sys.argv[3]

with Connection(settings, port) as db:
    db.execute(f"INSERT INTO {table} VALUES (1, 'zażółć')")
    db.execute(f"SELECT * FROM {table}")  # rows are read and dropped
    db.execute(f"INSERT INTO {table} VALUES (2, 'gęślą')")

host, user, password, database = settings.split("#")
try:
    Connection(f"{host}#{user}#not-{password}#{database}", port)
except SabrelError as error:
    print(f"a failed connect raises SabrelError: {error}")
else:
    sys.exit("a connect with a wrong password did not raise")
