#!/usr/bin/env python3
"""Writes the seed corpus of the ".nnm" fuzz target into fuzz/corpus/nnm/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "nnm")
FLAT, CONV, POOL, DECONV, UP, LOCALMAX = range(1, 7)
SIGMOND, RELU, RELU_LEAK, PRELU, DIRECT = range(5)


def conv(s, d, f, acf, seed, step=1):
    """A convolution record: head, then per filter its weights, bias and leak rate."""
    head = struct.pack("<BBHHHII", step, s, d, f, 0, acf, 4 * s * s * d * f)
    body = b""
    for k in range(f):
        weights = [((seed * 31 + k * 7 + i * 3) % 19 - 9) / 40.0 for i in range(s * s * d)]
        body += struct.pack("<%df" % len(weights), *weights) + struct.pack("<ff", 0.01 * k, 0.05)
    return head + body


def deconv(s, d, f, acf, seed, stride=2, border=0):
    """A transposed convolution record: its own head, then the filters as in a convolution."""
    head = struct.pack("<BBHBBHII", stride, s, d, border, 0, f, acf, 4 * s * s * d * f)
    return head + conv(s, d, f, acf, seed)[16:]


def pool(kind, ratio=2):
    return bytes([ratio << 4 | kind])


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
    "pool_up.nnm": network([CONV, POOL, CONV, UP, CONV], [conv(3, 1, 2, RELU_LEAK, 11), pool(1), conv(3, 2, 2, RELU, 12),
                                                           b"", conv(3, 2, 1, DIRECT, 13)]),
    "mean_pool3.nnm": network([CONV, POOL, CONV], [conv(3, 1, 2, SIGMOND, 14), pool(2, 3), conv(1, 2, 1, DIRECT, 15)]),
    "local_max.nnm": network([CONV, LOCALMAX, CONV], [conv(3, 1, 3, PRELU, 16), bytes([3]), conv(1, 3, 1, DIRECT, 17)]),
    "deconv_strided.nnm": network([CONV, DECONV, CONV], [conv(3, 1, 2, RELU, 18), deconv(3, 2, 2, RELU, 19, stride=2),
                                                         conv(3, 2, 1, DIRECT, 20)]),
    "deconv_padded_first.nnm": network([DECONV, DECONV], [deconv(3, 1, 2, RELU_LEAK, 21, stride=1, border=1),
                                                          deconv(3, 2, 1, DIRECT, 22, stride=3)]),
    "every_kind.nnm": network([CONV, POOL, CONV, UP, DECONV, POOL, LOCALMAX, CONV],
                              [conv(3, 1, 2, RELU, 23), pool(1), conv(3, 2, 2, RELU, 24), b"",
                               deconv(3, 2, 2, RELU, 25, stride=1, border=1), pool(2, 3), bytes([2]),
                               conv(1, 2, 1, DIRECT, 26)]),
    "pool_ratio4.nnm": network([CONV, POOL], [conv(1, 1, 1, DIRECT, 27), pool(1, 4)]),
    "pool_kind0.nnm": network([CONV, POOL], [conv(1, 1, 1, DIRECT, 28), pool(0)]),
    "up_alone.nnm": network([CONV, UP], [conv(1, 1, 1, DIRECT, 29), b""]),
    "up_after_pool3.nnm": network([POOL, CONV, UP], [pool(1, 3), conv(1, 1, 1, DIRECT, 30), b""]),
    "local_max_0.nnm": network([CONV, LOCALMAX], [conv(1, 1, 1, DIRECT, 31), bytes([0])]),
    "local_max_9.nnm": network([CONV, LOCALMAX], [conv(1, 1, 1, DIRECT, 32), bytes([9])]),
    "deconv_even.nnm": network([DECONV], [deconv(2, 1, 1, DIRECT, 33, stride=2)]),
    "activation5.nnm": network([CONV, CONV], [conv(1, 1, 2, RELU, 36), conv(1, 2, 1, 5, 37)]),
    "deconv_activation9.nnm": network([CONV, DECONV], [conv(1, 1, 1, DIRECT, 38), deconv(3, 1, 1, 9, 39)]),
    "deconv_truncated.nnm": network([CONV, DECONV], [conv(1, 1, 1, DIRECT, 34), deconv(3, 1, 2, RELU, 35)])[:-3],
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
