#!/usr/bin/env python3
"""Writes the seed corpus of the registry hive fuzz target into fuzz/corpus/hive/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "hive")
REG_SZ, REG_DWORD = 1, 4


def name(text):
    data = text.encode("utf-8")
    return struct.pack("<H", len(data)) + data


def value(n, kind, data, declared=None):
    return name(n) + struct.pack("<II", kind, len(data) if declared is None else declared) + data


def sz(text):
    return text.encode("utf-16-le") + b"\0\0"


def hive(keys):
    body = b"VRHV" + struct.pack("<II", 1, len(keys))
    for path, values in keys:
        body += name(path) + struct.pack("<I", len(values)) + b"".join(values)
    return body


def main():
    os.makedirs(OUT, exist_ok=True)
    root = "Software\\Tarnholt\\Brenvik"
    whole = hive([
        (root + "\\Program", [value("Path", REG_SZ, sz("/opt/Velmora/velmora")), value("Skin", REG_SZ, sz(""))]),
        (root + "\\Version", [value("Quellmann", REG_DWORD, struct.pack("<I", 1))]),
        (root + "\\Z\u00fcrich \U0001F600", [value("Long", REG_SZ, sz("x" * 511))]),
        (root, []),
    ])
    seeds = {
        "whole.hive": whole,
        "empty_hive.hive": hive([]),
        "cut.hive": whole[:len(whole) // 2],
        "huge_key_count.hive": b"VRHV" + struct.pack("<II", 1, 0xFFFFFFFF),
        "huge_value_size.hive": hive([("K", [value("v", REG_SZ, b"\0\0", 0xFFFFFFF0)])]),
        "short_dword.hive": hive([("K", [value("v", REG_DWORD, b"\1\2")])]),
        "unterminated.hive": hive([("K", [value("v", REG_SZ, "abc".encode("utf-16-le"))])]),
        "wrong_type.hive": hive([("K", [value("v", 7, b"\1\2\3\4")])]),
        "empty.hive": b"",
    }
    for file, data in seeds.items():
        with open(os.path.join(OUT, file), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
