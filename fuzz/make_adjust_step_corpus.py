#!/usr/bin/env python3
"""Writes the seed corpus of the stored adjustment step fuzz target into fuzz/corpus/adjust_step/.

Each seed is the step kind as one byte, then the record as history steps and scheme files store
it (machine byte order, little-endian here)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "adjust_step")


def threshold(method, level_pct, transition, area, size=20):
    """Kind 24: size, padding, method, threshold, transition, adaptive area."""
    return bytes([24]) + struct.pack("<HHiiii", size, 0, method, level_pct, transition, area)


def curve(offset=0):
    """One compressed curve: 132 samples rising through the range."""
    return struct.pack("<132H", *[min(65535, (k * 509 + offset) % 65536) for k in range(132)])


def glow(highlight, radius, amount, high, shadow, size=32):
    """Kind 28: size, mode byte, padding, radius, amount, highlight, shadow, padding."""
    return bytes([28]) + struct.pack("<H?5xdiii4x", size, highlight, radius, amount, high, shadow)


def old_photo(grain, fade, film, scratch, corner, cx, cy, size=32):
    """Kind 39: size, padding, grain, fading, film byte, padding, scratches, corners, centre."""
    return bytes([39]) + struct.pack("<H2xii?3xiiii", size, grain, fade, film, scratch, corner, cx, cy)


def sketch(step, colour, smooth, size=16):
    """Kind 40: size, padding, step, colour byte, padding, smoothing."""
    return bytes([40]) + struct.pack("<H2xi?3xi", size, step, colour, smooth)


def main():
    os.makedirs(OUT, exist_ok=True)
    brightness = struct.pack("<HHii", 12, 0, 40, -30)
    mixer = struct.pack("<HHi16i", 72, 0, 1, 30, 60, 10, 0, 100, 0, 0, 5, 0, 0, 100, -5, 30, 60, 10, 0)
    adjust = struct.pack("<HHi7i4ii", 56, 0, 0, 0, 0, 0, 40, 20, -10, 1, 1000, 5000, 20000, 30000, 60000)
    sharpen = struct.pack("<H6xdi4xQ8x", 40, 2.0, 50, 0) + curve()
    seeds = {
        "brightness.bin": b"\x12" + brightness,
        "brightness_short.bin": b"\x12" + brightness[:6],
        "brightness_out_of_range.bin": b"\x12" + struct.pack("<HHii", 12, 0, 4000, -4000),
        "mixer.bin": b"\x13" + mixer,
        "mixer_size_beyond_bytes.bin": b"\x13" + struct.pack("<H", 500) + mixer[2:40],
        "adjust.bin": b"\x14" + adjust,
        "adjust_balance.bin": b"\x14" + struct.pack("<HHi7i4ii", 56, 0, 1, 300, -20, 10, 0, 0, 0, 0, 0, 0, 0, 0, -7),
        "curve_all.bin": b"\x16\x00" + curve(),
        "curve_three.bin": b"\x16\x02" + curve() + curve(9000) + curve(20000),
        "curve_three_cut.bin": b"\x16\x02" + curve() + curve(9000),
        "curve_luminance.bin": b"\x16\x04" + curve(3),
        "curve_unknown_channel.bin": b"\x16\x09",
        "hsl_curves.bin": b"\x17" + curve(32768) + curve() + curve(1000),
        "hsl_curves_cut.bin": b"\x17" + curve() * 2 + curve()[:263],
        "sharpen.bin": b"\x19" + sharpen,
        "sharpen_longer_record.bin": b"\x19" + struct.pack("<H", 48) + sharpen[2:40] + bytes(8) + curve(),
        "sharpen_curve_cut.bin": b"\x19" + sharpen[:-1],
        "sharpen_nan_radius.bin": b"\x19" + struct.pack("<H6xdi4xQ8x", 40, float("nan"), 50, 0) + curve(),
        "sharpen_stale_pointer.bin": b"\x19" + struct.pack("<H6xdi4xQ8x", 40, 9e9, 900, 0xDEADBEEF) + curve(),
        "sharpen_empty.bin": b"\x19",
        "threshold_fixed.bin": threshold(0, 30, 0, 5),
        "threshold_adaptive.bin": threshold(1, 50, 20, 60),
        "threshold_diffuse.bin": threshold(2, 0, 0, 0),
        "threshold_halftone.bin": threshold(3, 0, 0, 0),
        "threshold_unknown_method.bin": threshold(-1, 50, 0, 0),
        "threshold_empty.bin": bytes([24]),
        "threshold_cut_in_method.bin": threshold(1, 50, 20, 60)[:7],
        "threshold_size_beyond_bytes.bin": threshold(1, 50, 20, 60, size=20)[:13],
        "threshold_size_field_short.bin": threshold(1, 50, 20, 60, size=6),
        "threshold_longer_record.bin": threshold(0, 50, 10, 0, size=64) + bytes(44),
        "threshold_huge_transition.bin": threshold(0, 50, 900000, 0),
        "threshold_out_of_range.bin": threshold(1, -500, -1, 2**31 - 1),
        "glow_normal.bin": glow(False, 3.0, 35, 0, 0),
        "glow_highlight_large.bin": glow(True, 40.0, 100, 50, 0),
        "glow_nan_radius.bin": glow(False, float("nan"), 35, 0, 0),
        "glow_out_of_range.bin": glow(True, -1e300, -5, 900, -900),
        "glow_odd_mode_byte.bin": bytes([28]) + struct.pack("<HB5xdiii4x", 32, 7, 2.0, 50, 10, 10),
        "glow_cut.bin": glow(False, 3.0, 35, 0, 0)[:13],
        "old_photo_paper.bin": old_photo(20, 60, False, 30, 50, 50, 50),
        "old_photo_film.bin": old_photo(20, 60, True, 100, 50, 50, 50),
        "old_photo_negative_grain.bin": old_photo(-7, 0, False, 100, 0, 0, 0),
        "old_photo_out_of_range.bin": old_photo(2**31 - 1, -1, True, 2**31 - 1, 2**31 - 1, -100, 900),
        "old_photo_empty.bin": bytes([39]),
        "sketch_default.bin": sketch(8, False, 2),
        "sketch_colour.bin": sketch(4, True, 1),
        "sketch_step_zero.bin": sketch(0, False, 2),
        "sketch_out_of_range.bin": sketch(-2**31, True, 2**31 - 1),
        "sketch_cut.bin": sketch(16, True, 3)[:9],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
