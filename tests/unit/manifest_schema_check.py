#!/usr/bin/env python3
"""Validates manifests against the builder's JSON Schema with a real validator.

usage: manifest_schema_check.py SCHEMA.json MANIFEST.toml...

Prints one line per manifest: "FILE<TAB>valid", or "FILE<TAB>invalid<TAB>KEYS"
with the dotted key of every problem (list entries counted from 0), sorted,
comma-separated. A key that should not be there, or a required key that is
missing, is named by itself. A manifest that is not TOML is "FILE<TAB>not-toml".
"""
import datetime
import json
import sys
import tomllib

import jsonschema


def as_json(value):
    # TOML date-times are written as TOML writes them, as the schema expects.
    if isinstance(value, dict):
        return {key: as_json(item) for key, item in value.items()}
    if isinstance(value, list):
        return [as_json(item) for item in value]
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return value


def keys_of(error):
    path = [str(part) for part in error.absolute_path]
    if error.validator == "additionalProperties":
        allowed = error.schema.get("properties", {})
        return [".".join(path + [extra]) for extra in error.instance if extra not in allowed]
    if error.validator == "required":
        return [".".join(path + [missing]) for missing in error.validator_value if missing not in error.instance]
    return [".".join(path)]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    for name in sys.argv[2:]:
        try:
            with open(name, "rb") as f:
                document = as_json(tomllib.load(f))
        except tomllib.TOMLDecodeError:
            print(f"{name}\tnot-toml")
            continue
        keys = sorted({key for error in validator.iter_errors(document) for key in keys_of(error)})
        print(f"{name}\tvalid" if not keys else f"{name}\tinvalid\t{','.join(keys)}")


if __name__ == "__main__":
    main()
