#!/usr/bin/env python3
"""Writes the seed corpus of the catalogue file fuzz target into fuzz/corpus/catalogue/.

A record: a 16-bit length L, then L bytes: the name (32 characters of 4 bytes), the condition
(7725 bytes) and the 16-bit child count; the child records follow. Little-endian throughout.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "catalogue")
CONDITION = 7725


def text(s, chars):
    """Characters of 4 bytes, zero-filled to `chars` (no terminator when s fills them)."""
    return b"".join(struct.pack("<I", ord(c)) for c in s).ljust(chars * 4, b"\0")


def condition(items=(), tags="", tag_and=False):
    """Criteria (index, kind, value1, value2, words) of 268 bytes each, tags at 6700."""
    b = bytearray(CONDITION)
    for index, kind, v1, v2, words in items:
        b[index * 268:index * 268 + 268] = struct.pack("<Iii", kind, v1, v2) + text(words, 64)
    b[6700:7724] = text(tags, 256)
    b[7724] = 1 if tag_and else 0
    return bytes(b)


def record(name, children=0, cond=None, length=None):
    body = text(name, 32) + (condition() if cond is None else cond)
    return struct.pack("<H", len(body) + 2 if length is None else length) + body + struct.pack("<H", children)


def nested(depth):
    """Records of only a name and a count, each holding the next."""
    return b"".join(struct.pack("<H", 130) + text("d", 32) + struct.pack("<H", 1) for _ in range(depth))


def main():
    os.makedirs(OUT, exist_ok=True)
    harbour = condition([(0, 4, 0, 0, "sea"), (8, 3, 20150101, 20150201, "")], "boat", True)
    seeds = {
        "empty.db": b"",
        "one_byte.db": b"\xaf",
        "three_levels.db": record("Harbour", 2, harbour) + record("Evening", 1, condition([(14, 2, 2, 8, "")]))
        + record("Long exposures") + record("Morning") + record("Family"),
        "truncated.db": record("A") + record("B")[:4000],
        "length_0.db": record("A") + struct.pack("<H", 0) + record("B"),
        "length_129.db": record("P", 2) + struct.pack("<H", 129) + record("a"),
        "length_8193.db": record("P", 2) + struct.pack("<H", 8193) + record("a"),
        "children_65535.db": record("A") + record("B", 65535),
        "short_condition.db": record("Short", 1, harbour[:268]) + record("child"),
        "long_condition.db": record("Long", 1, harbour + b"\xee" * 145) + record("child"),
        # Past the reader's depth limit; the test of the page reads 10,000 levels.
        "nested_70.db": nested(70),
        "unterminated.db": record("N" * 32, 0, b"w\0\0\0" * (CONDITION // 4) + b"w"),
        "garbage.db": bytes((i * 151 + 7) & 0xFF for i in range(9000)),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
