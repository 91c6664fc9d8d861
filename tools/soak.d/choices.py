"""What a soak step may do at each kind of place the program shows: the entries it aims at by
their ids, the keys it presses there, and each place's options, weighed toward new ground. The
soak's driver is made of it; the visits, the dialogs the log named and the draws it reads are
the driver's."""

import os
import time

import fixtures
import places

# The column's buttons (SAdjustPage.h), the edit view's save item and a cut-out page's own
# buttons (MaskPage.h).
COLUMN_BUTTONS = (1001, 26, 1, 2, 3, 4)
CUT_OUT_BUTTON = 26
SAVE_ITEM = 11
CUT_OUT_APPLY, CUT_OUT_CANCEL = 2, 100
# A tool's options panel in the edit view has an id above this (Tool.h).
TOOL_PANEL_BASE = 30000
# The album's tool bar, its Develop item and its Series item, whose menu holds the merges
# (SAlbumPage.h).
ALBUM_TOOLBAR, ALBUM_DEVELOP, ALBUM_SERIES = 103, 2, 5
SERIES_MERGES = ("C3DMergeDlg", "CHDRDialog")
FRAME_FULL_SCREEN, FRAME_MINIMIZE, FRAME_CLOSE = 1, 2, 4
ID_CANCEL, ID_YES, ID_NO = 5101, 5103, 5104

SIDE_PAGES = ("page history", "page layers", "page saved selections")
# What the side pages' option gains while one of their targets opens a dialog not yet reached.
NEW_DIALOG_WAY_SIDE = 6
# The places behind an edit page's tab, and behind the album's.
EDIT_SIDE = ("page edit", "tool") + SIDE_PAGES
ALBUM_SIDE = ("page album", "page folders", "page search")
# The keys of the README, per place.
EDIT_KEYS = ("ctrl+z", "ctrl+y", "ctrl+a", "ctrl+d", "ctrl+i", "ctrl+c", "ctrl+v", "Delete", "Escape", "plus",
             "minus", "ctrl+z", "ctrl+y")
CUTOUT_KEYS = ("ctrl+z", "ctrl+y", "space", "s", "d", "f", "g", "z", "x", "c", "v", "b", "Escape", "HOLD a")
ALBUM_KEYS = ("ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "Delete", "F2", "F5", "Left", "Right", "Up", "Down",
              "Return", "Escape")
PREVIEW_KEYS = ("Left", "Right", "Left", "Right", "Escape")
DIALOG_KEYS = ("Escape", "Return", "Tab", "y", "n", "Escape")


class Choices:
    def kind(self, layout, kind, cls="", within=-1):
        entries = layout.under(within) if within >= 0 else list(enumerate(layout.entries))
        return [e for _, e in entries if e.kind == kind and e.enabled and (not cls or e.cls == cls)]

    def items_of(self, layout, sprite_cls, ids=None):
        i = layout.find("sprite", sprite_cls)
        if i < 0:
            return []
        return [e for _, e in layout.under(i) if e.kind == "item" and e.enabled and (ids is None or e.id in ids)]

    def pictures(self, layout, view_index):
        # Any drawn size: the project photo's layers are 3 by 2 pixels, drawn at 1:1, and a few
        # pixels' stroke is still a stroke over a whole picture.
        return [e for _, e in layout.under(view_index) if e.kind == "picture" and e.w > 0 and e.h > 0]

    def new_ground(self, *where):
        """The weight an action gains from leading to places seldom visited."""
        return 4.0 / (1 + min(self.visits[p] for p in where)) ** 0.5

    def edit_dialogs_left(self):
        """The share of the dialogs the edit page's commands open that no step has reached."""
        edit = places.edit_dialog_classes()
        return sum(not self.visits["dialog " + c] and "dialog " + c not in self.logged for c in edit) / len(edit)

    def unreached(self, cls):
        return not self.visits["dialog " + cls] and "dialog " + cls not in self.logged

    def unreached_through(self, cls):
        """Whether the dialog, or one that opens on what it leaves, is unreached."""
        return self.unreached(cls) or any(self.unreached(d) for d, way in places.LATER_WAYS.items()
                                          if way == "dialog " + cls)

    def tool_left(self, tool):
        """Whether a dialog the tool's code opens is unreached."""
        return any(self.unreached(c) for c in self.tool_dialogs.get(tool, ()))

    def pull(self, *where):
        """How many dialogs and toolkit choosers not yet reached the code of these places opens,
        and half as many again that the dialogs it opens open: the weight of new ground behind
        them."""
        here = set(where)
        near = {"dialog " + d for d, ways in self.ways.items() if ways & here}
        behind = [(ways, self.unreached(d)) for d, ways in sorted(self.ways.items())] + \
                 [(ways, not self.visits[c]) for c, ways in sorted(self.chooser_ways.items())]
        return sum(1.0 if ways & here else 0.5 for ways, new in behind if new and ways & (here | near))

    def menu_weight(self):
        """The column's weight on the edit page: high while any of the dialogs its menus open
        is unreached, the last few as much as the first."""
        left = self.edit_dialogs_left()
        return 2 + (8 if left else 0) + 30 * left

    def common_options(self, rng, layout, index):
        here = self.targets(layout, -1)
        # The main frame's own tabs: the album's, then one per open photo or cut-out.
        main = layout.find("sprite", "CSMainTabFrame")
        tabs = [e for e in self.kind(layout, "tab") if main >= 0 and e.parent == main]
        photos = [e for e in tabs if e.id > 0]
        back = 0 if self.where == "edit" else 0.3 + 5 * self.edit_dialogs_left() + min(self.pull(*EDIT_SIDE), 4) / 2
        album = min(self.pull(*ALBUM_SIDE), 3) if self.where != "album" else 0
        return [(back, "tab", lambda: self.back_to_edit(rng, layout, photos)),
                (4, "click", lambda: self.click_one(rng, layout, here, "target")),
                (0.7, "rightclick", lambda: self.click_one(rng, layout, here, "target", button=3)),
                (0.5, "doubleclick", lambda: self.click_one(rng, layout, here, "target", repeat=2)),
                (1, "tab", lambda: self.click_one(rng, layout, self.kind(layout, "tab"), "tab")),
                (0.3 + self.new_ground("page album", "page folders", "page search", "page preview") / 2 + album, "album",
                 lambda: self.click_one(rng, layout, [e for e in tabs if e.id == 0], "album tab"))]

    def back_to_edit(self, rng, layout, photos):
        """To an edit page: a photo's tab; with none open (the last page closed), the album's
        Develop on the one photo selected, or a photo selected first."""
        album = layout.find("sprite", "CSAlbumPage")
        if photos or album < 0 or self.where != "album":
            self.click_one(rng, layout, photos, "photo tab")
            return
        develop = [e for _, e in layout.under(album) if e.kind == "item" and e.id == ALBUM_DEVELOP and e.enabled
                   and layout.entries[e.parent].id == ALBUM_TOOLBAR]
        if develop:
            self.click_one(rng, layout, develop, "album's develop")
        else:
            rows = [e for _, e in layout.under(album) if e.kind == "row" and
                    layout.entries[e.parent].cls == "CSAlbumPhotoList"]
            self.click_one(rng, layout, rows, "photo")

    def side_targets(self, layout):
        """What the pages beside the edit view offer: their buttons, their lists' rows, and
        the lists themselves (a click on none of the rows)."""
        found = []
        for page in SIDE_PAGES:
            at = layout.find("sprite", places.PAGES[page])
            if at >= 0:
                found += [e for _, e in layout.under(at) if e.enabled and e.w > 2 and e.h > 2 and
                          (e.kind in ("item", "row") or (e.kind == "sprite" and e.cls.endswith(("List", "Button"))))]
        return found

    def album_side_targets(self, layout):
        """What the album's folders or search page offers: its buttons, its tree's rows (a
        catalogue of one's own is chosen there before it is set up); and the page's name, a
        draw of its own."""
        for page in ("page folders", "page search"):
            at = layout.find("sprite", places.PAGES[page])
            if at >= 0:
                return page, [e for e in self.targets(layout, at) + self.kind(layout, "row", within=at)
                              if e.w > 2 and e.h > 2]
        return "page folders", []

    def leave_preview(self, rng, layout, index):
        """Out of the album's preview: Escape, or where that does not end it (full screen),
        a photo's tab or a double click on the picture, each in turn."""
        main = layout.find("sprite", "CSMainTabFrame")
        photos = [e for e in self.kind(layout, "tab") if main >= 0 and e.parent == main and e.id > 0]
        way = self.stay % 3
        if way == 1 and photos:
            self.click_one(rng, layout, photos, "photo tab")
        elif way == 2:
            self.click_in(rng, layout, layout.entries[index], repeat=2)
        else:
            self.send_key("Escape")

    def column_button(self, rng, layout):
        """A column button; while a tool shows its own column, Escape leaves the tool first."""
        buttons = self.items_of(layout, "CSAdjustPage", COLUMN_BUTTONS)
        if buttons:
            self.click_one(rng, layout, buttons, "column button")
        else:
            self.send_key("Escape")

    def tool_panel(self, layout, view):
        """The chosen tool's options panel in the edit view, its items drawn on their own (a
        crop's ratio, a brush's settings): the panel's id and its items."""
        panels = [(i, e) for i, e in layout.under(view) if e.kind == "sprite" and e.cls == "CPanelSprite" and
                  e.id > TOOL_PANEL_BASE]
        if not panels:
            return 0, []
        at, panel = panels[0]
        return panel.id, [e for _, e in layout.under(at) if e.kind == "item" and e.enabled]

    def edit_options(self, rng, layout, index):
        pictures = self.pictures(layout, index)
        panel, options = self.tool_panel(layout, index)
        # The side pages' targets, more while one of them opens a dialog not yet reached (the
        # history's batch once a step can be automated).
        side = self.side_targets(layout)
        side_new = NEW_DIALOG_WAY_SIDE if any(self.opens_new_dialog(layout.name(e)) for e in side) else 0
        return self.common_options(rng, layout, index) + [
            (self.menu_weight(), "menu", lambda: self.column_button(rng, layout)),
            (0.5 + self.new_ground(*places.CUT_OUT_PAGES) / 2, "cutout",
             lambda: self.click_one(rng, layout, self.items_of(layout, "CSAdjustPage",
                                                                              (CUT_OUT_BUTTON,)), "cut-out button")),
            (3 + min(self.pull("tool"), 2), "tool",
             lambda: self.click_one(rng, layout, self.items_of(layout, "CSToolPage"), "tool cell")),
            (0.5 + self.new_ground(*SIDE_PAGES) + min(self.pull(*SIDE_PAGES), 3) + side_new, "click",
             lambda: self.click_one(rng, layout, side, "side page target")),
            (5, "stroke", lambda: self.stroke(rng, layout, pictures)),
            (1, "drag", lambda: self.stroke(rng, layout, pictures, hold="space")),
            (3, "key", lambda: self.send_key(rng.choice(EDIT_KEYS))),
            (2, "undo", lambda: self.send_key(rng.choice(("ctrl+z", "ctrl+y")))),
            (1.5, "save", lambda: self.click_one(rng, layout, self.items_of(layout, "CSEditView", (SAVE_ITEM,)),
                                                 "save item")),
            # The view's panel: the print, the photo's information and a chosen tool's own
            # buttons (a crop's ratio and demonstration, a brush's settings).
            (0.5 + min(self.pull("tool", "page edit"), 3), "click",
             lambda: self.click_one(rng, layout, self.items_of(layout, "CSEditView"), "view panel item")),
            # Most while the chosen tool's dialogs are unreached: the tool is put down soon, and
            # seldom chosen again.
            ((2 * min(self.pull("tool"), 2) + (30 if self.tool_left(panel - TOOL_PANEL_BASE) else 0)) if options else 0,
             "tool",
             lambda: self.click_one(rng, layout, options, "tool panel %d" % panel)),
            (0.5, "click", lambda: self.ctrl_click(rng, layout, pictures)),
        ]

    def cutout_options(self, rng, layout, index):
        pictures = self.pictures(layout, index)
        # The page's own buttons and tools (its apply among them), and a way back out.
        page = layout.entries[index].parent
        own = self.targets(layout, page) if page >= 0 else []
        # Out as a user goes, the longer the stay the likelier: the page's apply or cancel (its
        # question then answered as a box), or the save; later while the page's own code opens
        # a dialog not yet reached (the chroma key's batch once a key has run).
        leave = [e for e in own if e.kind == "sprite" and e.parent == page and e.id in (CUT_OUT_APPLY, CUT_OUT_CANCEL)]
        here = [p for p, cls in places.PAGES.items() if page >= 0 and cls == layout.entries[page].cls]
        stay = 1 + min(self.pull(*here), 2) if here else 1
        return self.common_options(rng, layout, index) + [
            ((1 + self.cutout_stay / 2) / stay, "cutout",
             lambda: self.click_one(rng, layout, leave, "cut-out page's way out")),
            ((0.5 + self.cutout_stay / 10) / stay, "save", lambda: self.send_key("ctrl+s")),
            (4 + min(self.pull(*places.CUT_OUT_PAGES), 3), "click",
             lambda: self.click_one(rng, layout, own, "cut-out page target")),
            (1.5, "tab", lambda: self.click_one(rng, layout, self.kind(layout, "tab"), "tab")),
            (6, "stroke", lambda: self.stroke(rng, layout, pictures)),
            (3, "key", lambda: self.send_key(rng.choice(CUTOUT_KEYS))),
            (1, "undo", lambda: self.send_key(rng.choice(("ctrl+z", "ctrl+y")))),
            (2, "click", lambda: self.click_picture(rng, layout, pictures)),
        ]

    def album_options(self, rng, layout, index):
        # The photos' cells in view; an empty folder's list is clicked anywhere.
        rows = [e for _, e in layout.under(index) if e.kind == "row"]
        photos = layout.entries[index]

        def photo(button=1, repeat=1):
            if rows:
                self.click_one(rng, layout, rows, "photo", button=button, repeat=repeat)
            else:
                self.click_in(rng, layout, photos, button=button, repeat=repeat)

        # Into the series' or the pair's folder (from the one above it too), and back up from it:
        # in there a "select all" selects the series or the pair alone, as the merges want.
        in_series = any(e.text.startswith((fixtures.SERIES_PHOTO, fixtures.STEREO_PHOTO)) for e in rows)
        names = (fixtures.SERIES, fixtures.STEREO, os.path.basename(self.s.pictures)) + (("..",) if in_series else ())
        folders = [e for e in rows if e.text in names]
        side_page, side = self.album_side_targets(layout)
        return self.common_options(rng, layout, index) + [
            (3, "album", lambda: photo(repeat=rng.choice((1, 1, 2)))),
            # Inside the series its one folder row leads out: seldom, while the merges are left.
            (min(self.pull("page album"), 2) / (4 if in_series else 1), "album",
             lambda: self.click_one(rng, layout, folders, "folder", repeat=2)),
            (1 + min(self.pull("page album"), 2), "album", lambda: photo(button=3)),
            # One more photo selected: the series merges want two or three.
            (min(self.pull("page album"), 2), "album", lambda: self.ctrl_click_one(rng, layout, rows, "photo")),
            (3, "key", lambda: self.send_key(rng.choice(ALBUM_KEYS))),
            (0.5 + self.new_ground("page search", "page folders") + min(self.pull("page search", "page folders"), 2),
             "search", lambda: self.search_tab(rng, layout)),
            (2 * min(self.pull("page folders", "page search"), 3), "click",
             lambda: self.click_one(rng, layout, side, "%s target" % side_page[5:])),
            # Every photo selected: the merges and the batch commands want several.
            (min(self.pull("page album"), 1.5) * (3 if in_series else 1), "key", lambda: self.send_key("ctrl+a")),
            # In the series or the pair, while a merge is unreached: all of it selected, then the
            # Series menu, as a user merges them.
            (4 if in_series and any(self.unreached(c) for c in SERIES_MERGES) else 0, "menu",
             lambda: self.merge_series(rng, layout, rows)),
            # The tool bar's menus, whose rows open most of the album's dialogs.
            (min(self.pull("page album"), 3), "menu",
             lambda: self.click_one(rng, layout, self.items_of(layout, "CSAlbumPage", None), "album tool bar")),
            (0.3 + self.new_ground("page preview"), "album", lambda: photo(repeat=2)),
        ]

    def merge_series(self, rng, layout, rows):
        """A photo of the series or the pair clicked (the list takes the keys then), all of
        them selected, then the Series menu."""
        series = [e for e in self.items_of(layout, "CSAlbumPage", (ALBUM_SERIES,))
                  if layout.entries[e.parent].id == ALBUM_TOOLBAR]
        views = [e for e in rows if e.text.startswith((fixtures.SERIES_PHOTO, fixtures.STEREO_PHOTO))]
        self.click_one(rng, layout, views, "photo of the series")
        time.sleep(0.5)
        self.send_key("ctrl+a")
        time.sleep(0.5)
        self.click_one(rng, layout, series, "album's series menu")

    def dialog_options(self, rng, layout, index, cls):
        inside = self.targets(layout, index)
        box = layout.entries[index]
        closers = [e for e in inside if e.kind == "sprite" and e.id in (ID_CANCEL, ID_NO)]
        # A box seen often is left sooner: new ground is elsewhere.
        out = 1.5 + self.stay / 2 + self.visits["dialog " + cls] / 5
        # Stayed in longer while its buttons open a dialog not yet reached.
        behind = min(self.pull("dialog " + cls), 2)
        out /= 1 + behind
        return [
            (6 + 3 * behind, "click", lambda: self.click_one(rng, layout, inside, cls + " target")),
            (1.5, "drag", lambda: self.drag_in(rng, layout, inside)),
            (1 if self.pictures(layout, index) else 0, "stroke",
             lambda: self.stroke(rng, layout, self.pictures(layout, index))),
            (1.5, "key", lambda: self.send_key(rng.choice(DIALOG_KEYS))),
            (1, "type", lambda: self.type_text(rng)),
            (out, "escape", lambda: self.send_key("Escape")),
            (out, "closebox", lambda: self.click_one(rng, layout, closers, cls + " close")),
            (0.5, "click", lambda: self.click_in(rng, layout, box)),
        ]
