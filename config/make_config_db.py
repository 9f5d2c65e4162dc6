#!/usr/bin/env python3
"""Writes the installed system configuration database (config/config.db).

Usage: make_config_db.py OUT KEY=VALUE...
The table layout is the one the program reads; the keys are installation
data (see config/README.md).
"""
import os
import sqlite3
import sys


def main(out, pairs):
    tmp = out + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.execute("CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, value TEXT)")
    for pair in pairs:
        key, _, value = pair.partition("=")
        db.execute("REPLACE INTO config(key, value) VALUES (?, ?)", (key, value))
    db.commit()
    db.close()
    os.replace(tmp, out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
