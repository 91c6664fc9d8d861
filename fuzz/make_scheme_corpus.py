#!/usr/bin/env python3
"""Writes the seed corpus of the scheme file fuzz target into fuzz/corpus/scheme/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "scheme")


def record(kind, body, length=None, n=None):
    """One record {u32 L, u16 kind, u32 n, body}; L and n may be given apart to damage it."""
    n = len(body) if n is None else n
    length = 6 + n if length is None else length
    return struct.pack("<IHI", length, kind, n) + body


def pattern(n, seed=0):
    return bytes((i * 7 + seed) & 0xFF for i in range(n))


def sized(size, n):
    """A record of n bytes whose leading size field says size."""
    return struct.pack("<H", size) + pattern(n - 2, size & 0xFF)


def main():
    os.makedirs(OUT, exist_ok=True)
    # A compressed curve: 132 rising 16-bit samples.
    curve = b"".join(struct.pack("<H", min(65535, i * 500)) for i in range(132))
    good = record(2, b"") + record(13, b"\x01") + record(27, struct.pack("<d", 1.5))
    seeds = {
        "empty.bvscm": b"",
        "valid.bvscm": good + record(14, b"\x00") + record(26, struct.pack("<d", 1.6)),
        "truncated.bvscm": good[:-3],
        "length_word_cut.bvscm": good + b"\x06\x00",
        "L_65537.bvscm": record(2, pattern(65531), length=65537) + good,
        "L_below_6.bvscm": record(2, b"", length=5) + good,
        "n_beyond_L.bvscm": record(13, b"\x01\x02", length=8, n=3) + good,
        "kind_36.bvscm": record(36, "/tmp/x.bvscm\0".encode("utf-32-le")) + good,
        "short_sharpen.bvscm": record(25, sized(40, 100)) + good,
        "sharpen_size_65535.bvscm": record(25, sized(65535, 304)) + good,
        "short_curve.bvscm": record(22, b"\x01" + pattern(400)) + record(23, pattern(500)),
        "short_raw_doubles.bvscm": record(26, pattern(7)) + record(27, pattern(3)),
        "record_size_beyond_n.bvscm": record(38, sized(360, 40)) + record(18, sized(900, 12)),
        "empty_records.bvscm": record(12, b"") + record(38, b"") + record(13, b""),
        "heap_step.bvscm": record(38, sized(360, 2000)) + good,
        "nan_radius.bvscm": record(27, struct.pack("<d", float("nan"))) + good,
        "unknown_kinds.bvscm": record(6, b"") + record(999, pattern(20)) + good,
        "adjustments.bvscm": record(15, b"") + record(18, struct.pack("<HHii", 12, 0, 300, -300))
        + record(22, b"\x00" + curve) + record(22, b"\x02" + curve * 3) + record(23, curve * 3)
        + record(24, struct.pack("<HHiiii", 20, 0, 1, 250, -5, 40))
        + record(25, struct.pack("<HxxxxxxdiIQQ", 40, 1.5, 60, 0, 0xDEADBEEF, 0) + curve),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
