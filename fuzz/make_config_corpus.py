#!/usr/bin/env python3
"""Writes the seed corpus of the "config.dat" fuzz target into fuzz/corpus/config/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "config")


def wide(text, chars=None):
    """UTF-32 little-endian, padded with zeros to a field of `chars` characters when given."""
    data = text.encode("utf-32-le")
    return data if chars is None else data.ljust(4 * chars, b"\0")


def favourite(i):
    return wide("fav %d" % i, 32) + wide("/photos/%d" % i, 1024) + bytes(512)


def config(favourites, album, paths, version=1):
    body = struct.pack("<BH", version, len(favourites)) + b"".join(favourites)
    body += struct.pack("<H", len(album)) + wide(album)
    return body + struct.pack("<H", len(paths)) + b"".join(wide(p, 1024) for p in paths)


def main():
    os.makedirs(OUT, exist_ok=True)
    whole = config([favourite(1), favourite(2)], "/home/user/Pictures", ["/a", "/b/\u00dcn\u00efc\u00f8d\u00e9"])
    seeds = {
        "first_start.dat": config([], "/home/user/Pictures", []),
        "favourites_and_paths.dat": whole,
        "cut_in_favourite.dat": whole[:3 + 4736 + 100],
        "cut_in_album.dat": whole[:3 + 2 * 4736 + 2 + 8],
        "cut_in_search_path.dat": whole[:len(whole) - 100],
        "album_length_1024.dat": struct.pack("<BHH", 1, 0, 1024) + wide("a" * 1024) + struct.pack("<H", 0),
        "album_length_65535.dat": struct.pack("<BHH", 1, 0, 65535) + wide("a" * 64),
        "too_many_favourites.dat": struct.pack("<BH", 1, 257) + favourite(1),
        "unterminated.dat": struct.pack("<BH", 7, 1) + wide("n" * 32) + wide("p" * 1024) + b"\xab" * 512
        + struct.pack("<H", 0) + struct.pack("<H", 1) + wide("q" * 1024),
        "empty.dat": b"",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
