#!/usr/bin/env python3
"""Reads a JSON document strictly (UTF-8, standard JSON) and prints values.

usage: json_query.py FILE PATH...

Each PATH is dotted ("files.0.name"; numbers index lists) and its value is
printed on one line as JSON with every non-ASCII character escaped, or
"<missing>" when the document has no such member.
"""
import json
import sys


def reject_constant(name):
    raise ValueError(f"not JSON: {name}")


with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
    document = json.load(f, parse_constant=reject_constant)
for path in sys.argv[2:]:
    value = document
    try:
        for part in path.split("."):
            value = value[int(part)] if isinstance(value, list) else value[part]
    except (KeyError, IndexError, ValueError, TypeError):
        print("<missing>")
        continue
    print(json.dumps(value, ensure_ascii=True))
