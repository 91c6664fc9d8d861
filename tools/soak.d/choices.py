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
ID_OK, ID_CANCEL, ID_YES, ID_NO = 5100, 5101, 5103, 5104
# The history's batch (SHistoryPage.h), the folders page's favourites button and its menu's
# manage row (SFolderPage.h), the chroma key's picker and batch (BlueMaskParamPage.h).
HISTORY_BATCH = 3
FOLDER_FAVOURITES, FAVOURITES_MANAGE = 16, 102
KEY_PICKER, KEY_BATCH = 1, 1009
# The after-cut-out box's tiles of another photo behind and of a graphic background
# (AfterMattingDlg.h).
AFTER_CUT_OUT_TILES = {"CChangeBaseDlg": 101, "CGraphicBackDlg": 103}
# A photo's menu rows that open a box (rename, tags, batch print), and the album tool bar's
# wizard item with the command it sends (SAlbumPhotoList.h, SAlbumPage.h).
PHOTO_MENU_ROWS = (107, 113, 131)
ALBUM_WIZARD, WIZARD_COMMAND = 7, 133
# The colour picker's button to the toolkit's chooser (ColorPickerDlg.h); the batch's folder
# browse, on while its "beside the originals" box is off (BatchDlg.h).
SYSTEM_COLOUR = 1064
BATCH_BROWSE, BATCH_BESIDE_ORIGINALS = 1148, 1187
# Dialogs that open only at the end of a short road, which the weights seldom take whole: the
# batch's size question (a resize answered OK, then the history's batch), the favourites'
# manager (a favourite named, then the button's menu), the chroma key's batch (a key run
# first), a photo's boxes (one photo selected, then its menu's row or the wizard), the
# after-cut-out box's backgrounds (its tile); and the toolkit's colour and folder choosers (a
# box's button, the batch's only while it saves elsewhere). While one is unreached, its road is
# an errand drawn where the road starts, less with each errand that did not reach it.
ERRAND_WEIGHT = 3.0
# The errands that start in a box: the places they lead to, and the errand.
BOX_ERRANDS = {
    "CImageSizeDlg": (("dialog CAskImageSizeTypeDlg",), "batch_after_resize"),
    "CAfterMattingDlg": (tuple("dialog " + c for c in sorted(AFTER_CUT_OUT_TILES)), "background_tile"),
    "CColorPickerDlg": (("chooser colour",), "system_colour"),
    "CBatchDlg": (("chooser folder",), "batch_folder"),
}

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

    def errand_weight(self, *where):
        """While a place among these is unreached: the weight of an errand toward them."""
        left = [p for p in where if not self.visits[p] and p not in self.logged]
        return ERRAND_WEIGHT / (1 + sum(self.errands[p] for p in left)) if left else 0

    def photo_errands(self):
        """The photo's boxes not yet reached, each with the command that opens it."""
        commands = PHOTO_MENU_ROWS + (WIZARD_COMMAND,)
        return [(c, i) for i in commands for c in self.dialog_commands.get(i, ()) if self.unreached(c)]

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
            (self.errand_weight("dialog CBatchChromakeyDlg") if layout.find("sprite", "CBlueMaskParamPage") >= 0 else 0,
             "errand", lambda: self.batch_after_key(rng, layout, index)),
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
        # The run's own photos, by the names the list shows them by: never a folder.
        stems = {os.path.splitext(n)[0] for n in os.listdir(self.s.pictures)} if os.path.isdir(self.s.pictures) else ()
        photos_only = [e for e in rows if e.text in stems and e.text not in names]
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
            (self.errand_weight("dialog CFavManageDlg") if layout.find("sprite", "CSFolderPage") >= 0 else 0, "errand",
             lambda: self.manage_favourites(layout)),
            (self.errand_weight(*("dialog " + c for c, _ in self.photo_errands())) if photos_only else 0, "errand",
             lambda: self.photo_errand(rng, layout, photos_only)),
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
            (self.errand_weight(*BOX_ERRANDS[cls][0]) if cls in BOX_ERRANDS else 0, "errand",
             lambda: getattr(self, BOX_ERRANDS[cls][1])(layout, index)),
        ]

    # ---- Errands: each step of one noted, the road left where it does not go on

    def entry_under(self, layout, at, kind, id):
        """The first enabled entry of the kind and id under the entry at AT, or None."""
        found = [e for _, e in layout.under(at) if e.kind == kind and e.id == id and e.enabled] if at >= 0 else []
        return found[0] if found else None

    def errand_entry(self, layout, within_cls, kind, id):
        return self.entry_under(layout, layout.find("sprite", within_cls), kind, id)

    def press(self, layout, e, what):
        self.note("click %s: %s" % (what, e.describe()))
        self.click(layout, e.centre())

    def awaited(self, holds):
        """The first settled layout that holds, asked for up to a hang limit; None when none
        does (a box over it, a chooser, a run that does not end)."""
        end = time.time() + self.hang_limit
        while True:
            layout = self.layout()
            if layout is not None and holds(layout):
                return layout
            if layout is None or time.time() >= end:
                return None
            time.sleep(0.5)

    def batch_after_resize(self, layout, index):
        """The resize box answered OK, then the history's batch, which asks how the recorded
        size is to be taken."""
        self.errands["dialog CAskImageSizeTypeDlg"] += 1
        ok = self.entry_under(layout, index, "sprite", ID_OK)
        if ok is None:
            self.note("errand left: the resize box has no OK")
            return
        self.press(layout, ok, "CImageSizeDlg OK")
        layout = self.awaited(lambda l: self.context(l)[0] == "edit")
        batch = layout and self.errand_entry(layout, "CSHistoryPage", "item", HISTORY_BATCH)
        if batch:
            self.press(layout, batch, "history's batch")
        else:
            self.note("errand left: %s" % ("the history's batch is off" if layout else "the resize box stays"))

    def background_tile(self, layout, index):
        """The after-cut-out box's tile of a background whose dialog is unreached."""
        cls = next(c for c in sorted(AFTER_CUT_OUT_TILES) if self.unreached(c))
        self.errands["dialog " + cls] += 1
        tile = self.entry_under(layout, index, "item", AFTER_CUT_OUT_TILES[cls])
        if tile:
            self.press(layout, tile, "after-cut-out tile")
        else:
            self.note("errand left: no tile for the %s" % cls)

    def photo_errand(self, rng, layout, photos):
        """One photo selected (a click on it), then the tool bar's wizard, or its own menu (a
        right-click) and the row, for the first of its boxes not yet reached."""
        cls, command = self.photo_errands()[0]
        self.errands["dialog " + cls] += 1
        photo = photos[min(int(rng.random() * len(photos)), len(photos) - 1)]
        self.press(layout, photo, "photo")
        layout = self.awaited(lambda l: self.context(l)[0] == "album")
        if layout is None:
            self.note("errand left: a click on a photo left the album")
            return
        if command == WIZARD_COMMAND:
            wizard = [e for e in self.items_of(layout, "CSAlbumPage", (ALBUM_WIZARD,))
                      if layout.entries[e.parent].id == ALBUM_TOOLBAR]
            if wizard:
                self.press(layout, wizard[0], "album's wizard")
            else:
                self.note("errand left: the album's wizard is off")
            return
        again = [e for e in self.kind(layout, "row") if e.id == photo.id and e.text == photo.text and
                 layout.entries[e.parent].cls == "CSAlbumPhotoList"]
        if not again:
            self.note("errand left: the photo is gone")
            return
        self.note("right-click photo: %s" % again[0].describe())
        self.click(layout, again[0].centre(), 3)
        layout = self.awaited(lambda l: self.context(l)[0] == "menu")
        row = layout and self.entry_under(layout, self.context(layout)[1], "menuitem", command)
        if row:
            self.press(layout, row, "photo's menu row")
        else:
            self.note("errand left: the photo's menu has no %d" % command)

    def system_colour(self, layout, index):
        """The colour picker's way to the toolkit's colour chooser."""
        self.errands["chooser colour"] += 1
        button = self.entry_under(layout, index, "sprite", SYSTEM_COLOUR)
        if button:
            self.press(layout, button, "system colour button")
        else:
            self.note("errand left: no system colour button")

    def batch_folder(self, layout, index):
        """The batch's folder browse, its "beside the originals" box turned off first."""
        self.errands["chooser folder"] += 1

        def browse(l):
            return self.errand_entry(l, "CBatchDlg", "sprite", BATCH_BROWSE)

        if not browse(layout):
            beside = self.errand_entry(layout, "CBatchDlg", "sprite", BATCH_BESIDE_ORIGINALS)
            if beside is None:
                self.note("errand left: the batch has no folder choice")
                return
            self.press(layout, beside, "batch's beside the originals")
            layout = self.awaited(browse)
            if layout is None:
                self.note("errand left: the batch's browse stays off")
                return
        self.press(layout, browse(layout), "batch's folder browse")

    def manage_favourites(self, layout):
        """The favourites button; with none yet, its naming box answered OK (the folder's own
        name) and the button again; then its menu's manage row."""
        self.errands["dialog CFavManageDlg"] += 1
        for attempt in range(2):
            button = self.errand_entry(layout, "CSFolderPage", "sprite", FOLDER_FAVOURITES)
            if button is None:
                self.note("errand left: no favourites button")
                return
            self.press(layout, button, "favourites button")
            layout = self.awaited(lambda l: self.context(l)[0] != "album")
            if layout is None:
                self.note("errand left: the favourites button opened nothing")
                return
            where, index = self.context(layout)
            if where == "menu":
                row = self.entry_under(layout, index, "menuitem", FAVOURITES_MANAGE)
                if row:
                    self.press(layout, row, "favourites' manage row")
                else:
                    self.note("errand left: the favourites menu has no manage row")
                return
            ok = self.entry_under(layout, index, "sprite", ID_OK)
            if attempt or where != "dialog CSStringDialog" or ok is None:
                self.note("errand left: the favourites button opened the %s" % where)
                return
            self.press(layout, ok, "favourite's name OK")
            layout = self.awaited(lambda l: self.context(l)[0] == "album")
            if layout is None:
                self.note("errand left: the favourite's naming stays")
                return

    def batch_after_key(self, rng, layout, index):
        """The chroma key's batch, after a key run: a colour picked on the photo, with the
        picker taken up again when a pick started no run (an earlier pick put it down)."""
        self.errands["dialog CBatchChromakeyDlg"] += 1

        def ready(l):
            return self.errand_entry(l, "CBlueMaskParamPage", "sprite", KEY_BATCH)

        for attempt in range(2):
            if not ready(layout):
                if attempt:
                    picker = self.errand_entry(layout, "CBlueMaskParamPage", "sprite", KEY_PICKER)
                    if picker is None:
                        break
                    self.press(layout, picker, "chroma key's picker")
                self.click_picture(rng, layout, self.pictures(layout, index))
                now = self.awaited(lambda l: self.context(l)[0] != "cutout" or ready(l))
                layout = now or self.layout()
                if layout is None or self.context(layout)[0] != "cutout":
                    return
                index = self.context(layout)[1]
            if ready(layout):
                self.press(layout, ready(layout), "chroma key's batch")
                return
        self.note("errand left: no key run made the batch ready")
