#!/usr/bin/env python3
"""Writes the seed corpus of the task-service packet fuzz target into fuzz/corpus/packet/.

Each seed starts with one byte that picks the size of the reads (1 to 32 bytes), then the
service's replies."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "packet")


def head(command, length, length2=None, magic=b"SENT"):
    return magic + struct.pack("<HIBIH", command, length, 0, length if length2 is None else length2, 0)


def packet(command, payload):
    return head(command, len(payload)) + payload


def value(command, v):
    return packet(command, struct.pack("<I", v) + bytes(4))


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "upload.bin": bytes([31]) + value(210, 5) + value(211, 4096) + value(211, 8192) + value(211, 9000),
        "split.bin": bytes([0]) + value(210, 5) + value(211, 9000),
        "ticket0.bin": bytes([7]) + value(210, 0),
        "four_byte_ticket.bin": bytes([7]) + packet(210, struct.pack("<I", 5)),
        "ack_before_ticket.bin": bytes([7]) + value(211, 0),
        "zero_acks.bin": bytes([31]) + value(210, 5) + value(211, 0) * 12,
        "wrong_magic.bin": bytes([3]) + head(210, 8, magic=b"SEND") + bytes(8),
        "huge_length.bin": bytes([3]) + head(211, 0xFFFFFFF0, 8) + bytes(64),
        "oversize.bin": bytes([31]) + packet(211, bytes(5000)) + value(210, 1),
        "announced_not_sent.bin": bytes([1]) + head(210, 0, 8),
        "early_close.bin": bytes([5]) + value(210, 5)[:12],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
