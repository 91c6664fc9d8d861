"""The photos a soak run works on, made fresh in its scratch folder from the project's own
sources: the sample photo (tools/samples) enlarged to 12 megapixels and as a 16-bit TIFF, the
golden document of the document record tests as a project file (three layers: two image layers
and a text layer), a green-screen photo drawn as the main road's blue-screen one is, the
album's EXIF test photos, a bracketed series in a folder of its own (the sample at three
exposures, of one size and large enough to align, 1024 pixels on the short side, as the exposure
merge wants; alone there, a "select all" selects just it),
and a stereo pair in another (two views, as the stereo merge wants).
Deterministic: the same files on every run."""

import math
import os
import shutil
import subprocess
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tools", "skin"))
from make_skin import write_jpeg  # noqa: E402

SAMPLE = os.path.join(TOP, "Resources", "samples", "sample.jpg")
# The folders of the bracketed series and of the stereo pair, and how their photos' names begin.
SERIES, SERIES_PHOTO = "series", "bracket-"
STEREO, STEREO_PHOTO = "stereo", "view-"
GOLDEN_DOCUMENT = os.path.join(TOP, "Lib", "ImageCore", "tests", "data", "golden_document.bin")
ALBUM_PHOTOS = os.path.join(TOP, "Src", "Velmora", "tests", "data")


def green_screen(path, width=800, height=600):
    """An orange disc with a soft rim, lit from the top left, with some grain, on a green
    backdrop that darkens a little downwards."""
    cx, cy, radius = width // 2, height // 2, min(width, height) // 4
    clamp = lambda v: min(max(v, 0), 255)  # noqa: E731
    rows = bytearray()
    for y in range(height):
        backdrop = (30, 200 - y // 40, 50 - y // 60)
        # Away from the disc only the backdrop and its grain, which repeats every nine pixels.
        period = b"".join(bytes(clamp(c + ((x * 7 + y * 13) % 9) - 4) for c in backdrop) for x in range(9))
        row = bytearray(period * (width // 9 + 1))[:width * 3]
        if abs(y - cy) <= radius + 2:
            half = int(math.sqrt((radius + 2) ** 2 - (y - cy) ** 2)) + 1
            for x in range(max(cx - half, 0), min(cx + half, width)):
                d = math.hypot(x - cx, y - cy)
                k = min(max((radius + 1.5 - d) / 3.0, 0.0), 1.0)
                grain = ((x * 7 + y * 13) % 9) - 4
                light = 0.55 + 0.45 * min(max(1 - math.hypot(x - cx + 50, y - cy + 50) / (1.4 * radius), 0.0), 1.0)
                row[x * 3:x * 3 + 3] = bytes(clamp(round(k * o * light + (1 - k) * b) + grain)
                                             for o, b in zip((240, 150, 60), backdrop))
        rows += row
    write_jpeg(path, width, height, bytes(rows), quality=95)


def make(folder):
    """Writes the run's photos into folder; their paths, the ones a run may start on first."""
    os.makedirs(folder, exist_ok=True)
    large = os.path.join(folder, "large.jpg")
    tiff = os.path.join(folder, "deep.tif")
    project = os.path.join(folder, "layers.bvoc")
    green = os.path.join(folder, "greenscreen.jpg")
    subprocess.run(["convert", SAMPLE, "-resize", "4000x3000!", "-quality", "92", large], check=True)
    subprocess.run(["convert", SAMPLE, "-resize", "1800x1200!", "-depth", "16", "-compress", "zip", tiff],
                   check=True)
    # A project file is the count of its metadata records (none) before the document record.
    with open(GOLDEN_DOCUMENT, "rb") as f:
        record = f.read()
    with open(project, "wb") as f:
        f.write(b"\0\0\0\0" + record)
    green_screen(green)
    shutil.copy(SAMPLE, os.path.join(folder, "sample.jpg"))
    series = os.path.join(folder, SERIES)
    os.makedirs(series, exist_ok=True)
    for n, exposure in enumerate(("0.45", "1.0", "1.8"), 1):
        subprocess.run(["convert", SAMPLE, "-resize", "1536x1024!", "-evaluate", "multiply", exposure, "-quality", "90",
                        os.path.join(series, "%s%d.jpg" % (SERIES_PHOTO, n))], check=True)
    # The stereo merge wants two views of one scene, selected alone: the sample seen from a
    # little to the left and to the right.
    stereo = os.path.join(folder, STEREO)
    os.makedirs(stereo, exist_ok=True)
    for n, left in enumerate((0, 24), 1):
        subprocess.run(["convert", SAMPLE, "-resize", "1224x800!", "-crop", "1200x800+%d+0" % left, "+repage",
                        "-quality", "90", os.path.join(stereo, "%s%d.jpg" % (STEREO_PHOTO, n))], check=True)
    for name in sorted(os.listdir(ALBUM_PHOTOS)):
        if name.endswith((".jpg", ".png")):
            shutil.copy(os.path.join(ALBUM_PHOTOS, name), os.path.join(folder, "album-" + name))
    return [large, tiff, project, green, os.path.join(folder, "sample.jpg")]
