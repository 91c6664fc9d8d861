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


def record24(kind, value, crop, size=24):
    """Kinds 8 (free rotation) and 10 (lens distortion): size, padding, one double, the crop flag, padding."""
    return bytes([kind]) + struct.pack("<H6xdi4x", size, value, crop)


def noise(amount, clean, colour_only, size=12):
    """Kind 29: size, padding, amount, clean-colour and colour-only bytes, padding."""
    return bytes([29]) + struct.pack("<HHiBBH", size, 0, amount, clean, colour_only, 0)


def curve(offset=0):
    """One compressed curve: 132 samples rising through the range."""
    return struct.pack("<132H", *[min(65535, (k * 509 + offset) % 65536) for k in range(132)])


def film_look(exposure, dynamic, temperature, boost, grain, sharpness, size=28):
    """Kind 1: size, padding, exposure, dynamic, temperature, colour boost, grain, sharpness."""
    return bytes([1]) + struct.pack("<HHiiiiii", size, 0, exposure, dynamic, temperature, boost, grain, sharpness)


def toning(r, g, b, mono, tone, shadow, mid, high, size=48):
    """Kind 21: size, padding, the three weights, mono, tone, then three colours stored b, g, r, a."""
    colours = b"".join(struct.pack("<HHHH", c[2], c[1], c[0], 65535) for c in (shadow, mid, high))
    return bytes([21]) + struct.pack("<HHiiiii", size, 0, r, g, b, mono, tone) + colours


def graduated(exposure_pair, ev, colour_from, colour_to, strength, angle, start, end, size=48):
    """Kind 31: size, padding, exposure flag, EV (double), two colours, strength, angle, start, end."""
    colours = b"".join(struct.pack("<HHHH", c[2], c[1], c[0], 65535) for c in (colour_from, colour_to))
    return (bytes([31]) + struct.pack("<HHid", size, 0, exposure_pair, ev) + colours +
            struct.pack("<iiii", strength, angle, start, end))


def dynamic_range(ratio, method, shadow, highlight, radius, enhance, size=40):
    """Kind 35: size, six bytes of padding, ratio (double), method, the four amounts, reserved."""
    return bytes([35]) + struct.pack("<H6xdiiiiii", size, ratio, method, shadow, highlight, radius, enhance, 0)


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
        "rotate_30_crop.bin": record24(8, 30 * 3.1415926 / 180, 1),
        "rotate_minus_90.bin": record24(8, -1.5707963, 0),
        "rotate_zero_crop.bin": record24(8, 0.0, 1),
        "rotate_huge.bin": record24(8, 1e300, 1),
        "rotate_nan.bin": record24(8, float("nan"), 0),
        "rotate_short.bin": record24(8, 0.7, 1)[:13],
        "rotate_size_beyond_bytes.bin": record24(8, 0.7, 1, size=0xFFFF)[:18],
        "rotate_longer_record.bin": record24(8, -2.5, 1, size=40) + bytes(16),
        "rotate_empty.bin": bytes([8]),
        "lens_plus_one_crop.bin": record24(10, 1.0, 1),
        "lens_minus_one_crop.bin": record24(10, -1.0, 1),
        "lens_half.bin": record24(10, 0.5, 0),
        "lens_infinite.bin": record24(10, float("-inf"), 1),
        "lens_out_of_range.bin": record24(10, -7e10, 1),
        "lens_cut_in_value.bin": record24(10, 0.3, 1)[:6],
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
        "film_dialog.bin": film_look(5, -30, 800, 20, 30, 20),
        "film_hdr.bin": film_look(0, 30, 0, -50, 0, -50),
        "film_zero.bin": film_look(0, 0, 0, 0, 0, 0),
        "film_empty.bin": bytes([1]),
        "film_cut.bin": film_look(5, -30, 800, 20, 30, 20)[:11],
        "film_size_beyond_bytes.bin": film_look(5, 10, 800, 20, 30, 20, size=28)[:19],
        "film_extreme.bin": film_look(2**31 - 1, -2**31, -2**31, 2**31 - 1, -2**31, 2**31 - 1),
        "toning_dialog.bin": toning(31, 60, 9, 100, 20, (15000,) * 3, (32768,) * 3, (50000,) * 3),
        "toning_tinted.bin": toning(33, 33, 34, 60, 80, (30000, 12000, 5000), (1, 1, 0), (0, 0, 65535)),
        "toning_empty.bin": bytes([21]),
        "toning_weights_zero.bin": toning(0, 0, 0, 100, 100, (0,) * 3, (0,) * 3, (0,) * 3),
        "toning_weights_wild.bin": toning(-5, 200, 2**31 - 1, 1000, -7, (65535, 0, 0), (0, 65535, 0), (19, 0, 0)),
        "toning_cut_in_colour.bin": toning(30, 60, 10, 50, 50, (9000, 2000, 100), (0,) * 3, (0,) * 3)[:29],
        "graduated_exposure.bin": graduated(1, -1.0, (0,) * 3, (65535,) * 3, 50, 0, 20, 80),
        "graduated_tints.bin": graduated(0, 0.0, (60000, 20000, 9000), (9000, 20000, 60000), 100, 135, 70, 30),
        "graduated_empty.bin": bytes([31]),
        "graduated_nan.bin": graduated(1, float("nan"), (0,) * 3, (0,) * 3, 50, 0, 0, 100),
        "graduated_wild.bin": graduated(7, 1e300, (0,) * 3, (0,) * 3, -2**31, 2**31 - 1, -2**31, 2**31 - 1),
        "graduated_cut.bin": graduated(1, 0.5, (0,) * 3, (0,) * 3, 50, 90, 0, 100)[:13],
        "dynamic_hdr.bin": dynamic_range(0.0, 2, 50, 50, 10, 50),
        "dynamic_curve.bin": dynamic_range(0.0, 0, 100, 0, 0, 0),
        "dynamic_blending.bin": dynamic_range(0.0, 1, 0, 100, 0, 0),
        "dynamic_ratio_7.bin": dynamic_range(7.0, 2, 100, 100, 100, 100),
        "dynamic_ratio_small.bin": dynamic_range(0.002, 2, 50, 50, 0, 100),
        "dynamic_ratio_inf.bin": dynamic_range(float("inf"), 2, 50, 50, 10, 50),
        "dynamic_wild.bin": dynamic_range(-1.0, 2, 2**31 - 1, -2**31, 2**31 - 1, 2**31 - 1),
        "dynamic_empty.bin": bytes([35]),
        "dynamic_cut_in_ratio.bin": dynamic_range(3.0, 2, 50, 50, 10, 50)[:12],
        "defog.bin": b"\x1e" + struct.pack("<HHii", 12, 0, 40, 50),
        "defog_out_of_range.bin": b"\x1e" + struct.pack("<HHii", 12, 0, -2**31, 150),
        "defog_short.bin": b"\x1e" + struct.pack("<HHii", 12, 0, 40, 50)[:9],
        "fringe_mode0.bin": b"\x22" + struct.pack("<HHiii4H", 24, 0, 0, 0, 0, 40000, 0, 20000, 0),
        "fringe_mode1.bin": b"\x22" + struct.pack("<HHiii4H", 24, 0, 1, 60, -40, 0, 0, 0, 0),
        "fringe_out_of_range.bin": b"\x22" + struct.pack("<HHiii4H", 24, 0, -9, 2**31 - 1, -2**31, 1, 2, 3, 4),
        "fringe_size_beyond_bytes.bin": b"\x22" + struct.pack("<HHiii", 0xFFFF, 0, 1, 50, 50)[:11],
        "noise.bin": noise(60, 1, 0),
        "noise_colour_only.bin": noise(30, 1, 1),
        "noise_short.bin": noise(60, 1, 0)[:5],
        "noise_out_of_range.bin": noise(-9000, 7, 255),
        "noise_longer_record.bin": noise(100, 0, 0, size=30) + bytes(18),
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
