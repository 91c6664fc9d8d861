"""Themes: the dark and the bright skin's colours and their palettes."""



DARK = {
    "name": "dark",
    "window": (28, 30, 33),
    "window_top": (36, 38, 42),
    "window_edge": (58, 61, 66),
    "panel": (38, 40, 44),
    "panel_edge": (62, 65, 71),
    "raised": (52, 55, 60),
    "raised_edge": (76, 80, 87),
    "raised_hi": (70, 74, 80),
    "well": (22, 24, 27),
    "track": (22, 24, 27),
    "groove": (22, 24, 27),
    "dialog": (40, 42, 46),
    # Dark enough that the dialog's text reads over a white photo through the translucent body.
    "dialog_body": (28, 30, 33),
    "dialog_edge": (78, 82, 89),
    "tip": (20, 22, 25),
    "tip_edge": (90, 95, 102),
    "glyph": (206, 210, 216),
    "glyph_dim": (140, 145, 152),
    "text": (222, 225, 230),
    "control": (30, 32, 36),
    "control_edge": (118, 123, 131),
    "disabled": (88, 92, 98),
    "ink": (22, 24, 27),
    "knob": (228, 231, 235),
    "knob_edge": (130, 136, 144),
    "menu_glyph": (58, 62, 68),
    "sheet": (66, 70, 77),
    "sheet_edge": (98, 103, 111),
    "folder_back": (66, 71, 80),
    "folder_front": (92, 98, 108),
    "folder_front2": (80, 86, 95),
    "folder_hi": (120, 127, 138),
    "tag": (196, 200, 206),
    # Dark enough for the light text of selected rows and cells.
    "accent": (20, 100, 180),
    "warning": (236, 178, 72),
    "error": (226, 92, 86),
}

BRIGHT = {
    "name": "bright",
    "window": (236, 237, 240),
    "window_top": (246, 247, 249),
    "window_edge": (196, 199, 205),
    "panel": (250, 250, 251),
    "panel_edge": (206, 209, 214),
    "raised": (240, 241, 243),
    "raised_edge": (198, 202, 208),
    "raised_hi": (255, 255, 255),
    "well": (226, 228, 232),
    # The thumb and the slider's fill are drawn light by the widgets, so these stay darker.
    "track": (150, 155, 162),
    "groove": (186, 190, 196),
    "dialog": (248, 248, 249),
    "dialog_body": (248, 248, 249),
    "dialog_edge": (180, 184, 191),
    "tip": (252, 252, 253),
    "tip_edge": (170, 175, 182),
    "glyph": (60, 64, 70),
    "glyph_dim": (130, 135, 142),
    "text": (40, 43, 48),
    "control": (255, 255, 255),
    "control_edge": (140, 146, 154),
    "disabled": (196, 199, 204),
    "ink": (255, 255, 255),
    "knob": (255, 255, 255),
    "knob_edge": (140, 146, 154),
    "menu_glyph": (210, 213, 218),
    "sheet": (226, 228, 232),
    "sheet_edge": (184, 188, 195),
    "folder_back": (196, 201, 209),
    "folder_front": (222, 226, 232),
    "folder_front2": (210, 214, 221),
    "folder_hi": (246, 248, 250),
    "tag": (70, 74, 80),
    "accent": (40, 140, 220),
    "warning": (224, 150, 30),
    "error": (210, 64, 58),
}

# The palettes: six greys, then the accent. The dark one is the program's built-in palette
# (Lib/RenderWindow/Application.cpp); the bright one is written as its skin's palette file.
# Grey 0 is the text; grey 2 the dialogs' texts, the disabled ink and the progress bar's unlit
# track; grey 4 is what the dialog title band is lifted towards.
DARK_PALETTE = (235, 192, 172, 64, 170, 0) + DARK["accent"]
BRIGHT_PALETTE = (30, 70, 84, 190, 0, 250) + BRIGHT["accent"]

# Text must stand out from what lies behind it by at least this contrast ratio.
MIN_CONTRAST = 4.5
# The progress bar's unlit track (palette grey 2) against the dialog, by at least this.
MIN_TRACK_CONTRAST = 3.0
