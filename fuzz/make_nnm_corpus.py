#!/usr/bin/env python3
"""Writes the seed corpus of the ".nnm" fuzz target into fuzz/corpus/nnm/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "nnm")
FLAT, CONV = 1, 2
SIGMOND, RELU, RELU_LEAK, PRELU, DIRECT = range(5)


def conv(s, d, f, acf, seed, step=1):
    """A convolution record: head, then per filter its weights, bias and leak rate."""
    head = struct.pack("<BBHHHII", step, s, d, f, 0, acf, 4 * s * s * d * f)
    body = b""
    for k in range(f):
        weights = [((seed * 31 + k * 7 + i * 3) % 19 - 9) / 40.0 for i in range(s * s * d)]
        body += struct.pack("<%df" % len(weights), *weights) + struct.pack("<ff", 0.01 * k, 0.05)
    return head + body


def network(kinds, records):
    return bytes([len(kinds)] + kinds) + b"".join(records)


FILES = {
    "two_conv.nnm": network([CONV, CONV], [conv(1, 2, 2, DIRECT, 1), conv(2, 2, 1, RELU, 2)]),
    "three_conv.nnm": network([CONV] * 3, [conv(3, 1, 4, RELU_LEAK, 3), conv(3, 4, 4, PRELU, 4),
                                            conv(3, 4, 1, DIRECT, 5)]),
    "flat_then_conv.nnm": network([FLAT, CONV], [b"", conv(1, 3, 2, SIGMOND, 6)]),
    "zero_layers.nnm": bytes([0]),
    "kind7.nnm": network([CONV, 7], [conv(1, 1, 1, DIRECT, 7)]),
    "truncated.nnm": network([CONV, CONV], [conv(3, 1, 2, RELU, 8), conv(3, 2, 1, RELU, 9)])[:-5],
    "too_many_filters.nnm": network([CONV], [struct.pack("<BBHHHII", 1, 5, 255, 255, 0, RELU, 0)]),
    "step0.nnm": network([CONV], [conv(1, 1, 1, RELU, 10, step=0)]),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
