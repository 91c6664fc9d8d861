"""A seeded random-input soak of the whole program: the program built with a sanitizer, started
on generated photos under a private X server with openbox, is sent seeded random but sensible
input at the places its own layout names (Ctrl+Shift+F12), on every page and dialog it reaches.
It fails on a sanitizer report, a crash or a hang (a job that stays without moving among them),
and prints the seed and the last actions; at its end it lists the program's places it reached,
how often, and those it never did.

A run is a number of steps. Each step's choices come from a generator seeded by the run's seed
and the step's number only, and each choice is drawn over names in a fixed order (sorted): the
entries a draw may land on by the sprites they lie in, never by their place in the layout, and
every entry of that kind seen so far; one not there at that step is a draw that sends nothing.
So the same seed and steps send the same actions again, whatever the timing. Draws prefer new
ground: an entry sent to less often, one that led to a place seldom visited."""

import argparse
import collections
import hashlib
import os
import random
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import places  # noqa: E402
from choices import FRAME_CLOSE, FRAME_FULL_SCREEN, FRAME_MINIMIZE, ID_CANCEL, PREVIEW_KEYS, TOOL_PANEL_BASE, Choices  # noqa: E402
import session as sess  # noqa: E402

TOP = sess.TOP

# Action classes, each skippable with --skip.
CLASSES = ("click", "rightclick", "doubleclick", "stroke", "drag", "key", "type", "menu", "tool", "tab", "save",
           "undo", "escape", "closebox", "cutout", "album", "search", "errand", "quit", "help", "native")

# What an entry gains from opening a dialog not yet reached, and from leading to such a row.
NEW_DIALOG_ROW, NEW_DIALOG_WAY = 10.0, 4.0
# The pages whose panel buttons' ids name the commands that open their dialogs.
# The places where the close button asks its question.
PAGES = ("edit", "cutout", "album")
# A program that uses this share of a processor while it does not answer is at work rather than
# stuck, and is given up to this many hang limits.
BUSY_SHARE, BUSY_LIMITS = 0.25, 5
# Seconds the first ask for the layout waits after a window of the toolkit's own ended.
NATIVE_AFTER = 3
# Seconds the frame's close is given to ask over a box, a menu or the preview, where it asks
# nothing: refused, or the preview closed.
REFUSED_CLOSE = 3
# Seconds a job (the busy ring, a run) may go without moving before it is a hang, per sanitizer.
JOB_LIMITS = {"": 120, "address": 360, "thread": 600}
WORDS = ("soak", "Velmora", "café", "a b", "12", "x" * 40, "../up", "test.jpg")


class Failure(Exception):
    pass


def is_dialog(cls):
    # CFilmFilter is the one filter dialog whose name says neither.
    return any(word in cls for word in ("Dlg", "Dialog", "MessageBox", "ProgressBox", "Wizard", "Filter"))


def is_popup(cls):
    return cls.endswith("Menu") or "PopupMenu" in cls


def _digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


class Soak(Choices):
    def __init__(self, args):
        self.args = args
        self.seed = args.seed
        self.skip = set(args.skip)
        self.history = collections.deque(maxlen=50)
        # Every action noted, in order: what a replay is compared by.
        self.actions = []
        self.places = places.all_places()
        # Per command id, the dialog classes it opens: the edit page's by its table, the other
        # pages' by their handlers.
        self.dialog_commands = {i: [c] for i, c in places.edit_dialog_commands().items()}
        for i, classes in places.command_dialogs().items():
            self.dialog_commands.setdefault(i, classes)
        self.ways = places.dialog_ways()
        self.chooser_ways = places.chooser_ways()
        # Per tool id, the dialogs of a row, cell, key or button its code opens.
        interface = set(places.interface_dialogs())
        self.tool_dialogs = {i: [c for c in classes if c in interface] for i, classes in places.tool_dialogs().items()}
        self.visits = collections.Counter()
        self.sent = collections.Counter()
        # Per draw, every name seen there; per name, the sends to it and the places it led to.
        self.catalogue = collections.defaultdict(set)
        self.sent_to = collections.Counter()
        self.leads = collections.defaultdict(set)
        self.last_target, self.last_place, self.stay = None, None, 0
        # Where the soak's last move left the pointer.
        self.pointer = None
        self.logged, self.log_read = set(), (0, 0)
        self.where = self.draws = ""
        self.hang_shot = None
        # Per menu row, the ids of the submenus it opened.
        self.submenus = collections.defaultdict(set)
        self.menus, self.last_row = set(), None
        self.cutout_stay = 0
        # Per dialog, the errands run toward it.
        self.errands = collections.Counter()
        self.step = 0
        self.native_tries = collections.Counter()
        self.expect_exit = False
        # The program's close question and a changed photo's save question, from its strings.
        self.close_question = self.save_question = ""
        self.native_closed = False
        self.s = None
        self.began = time.time()

    # ---- Bookkeeping

    def note(self, text):
        self.history.append("%5d %s" % (self.step, text))
        self.actions.append("%d %s" % (self.step, text))
        if self.args.verbose:
            # With the run's seconds: where its time goes.
            print("%5d %6.0f %s" % (self.step, time.time() - self.began, text), flush=True)

    def rng(self):
        return random.Random("%d:%d" % (self.seed, self.step))

    # ---- Input

    def screen(self, layout, point):
        return layout.screen(point)

    def move_to(self, x, y):
        """A synced move, none to where the pointer already is: xdotool's synced move there
        waits for a motion that never comes (a click on the entry clicked last waited 16 s)."""
        if (x, y) == self.pointer:
            return []
        self.pointer = x, y
        return ["mousemove", "--sync", x, y]

    def pointer_input(self, *args):
        # After a call that failed, where the pointer is is not known.
        if not self.s.xdotool(*args):
            self.pointer = None

    def click(self, layout, point, button=1, repeat=1):
        x, y = layout.screen(point)
        args = self.move_to(x, y) + ["click"]
        if repeat > 1:
            args += ["--repeat", repeat, "--delay", 90]
        self.pointer_input(*(args + [button]))
        # Apart enough that two clicks make no double click.
        time.sleep(0.4)

    def drag(self, layout, points, hold=None):
        args = []
        if hold:
            args += ["keydown", hold]
        for i, p in enumerate(points):
            # A synced move to where the pointer already is would time the call out with the
            # button (and the held key) still down.
            args += self.move_to(*layout.screen(p))
            args += ["mousedown", 1] if i == 0 else ["sleep", 0.03]
        args += ["mouseup", 1]
        if hold:
            args += ["keyup", hold]
        self.pointer_input(*args)
        time.sleep(0.4)

    def key(self, keys):
        if keys.startswith("HOLD "):
            k = keys[5:]
            self.s.xdotool("keydown", k, "sleep", 0.6, "keyup", k)
        else:
            self.s.xdotool("key", "--clearmodifiers", keys)
        time.sleep(0.3)

    # ---- The layout

    def layout(self):
        """The settled layout: asked until two answers agree (a few times at most). A hang
        when the program stops answering, or answers while its display is held up: a frame
        last passed a hang limit ago (the main thread holding the render lock in a loop of its
        own, a box it waits in never drawn)."""
        last = None
        for _ in range(4):
            layout = self.answer()
            if layout is None:
                return None
            if layout.frame_age > self.hang_limit * 1000:
                self.hang("the display was last drawn %d s ago, though Ctrl+Shift+F12 is answered" %
                          (layout.frame_age // 1000), self.s.main_window)
            if layout.still > self.job_limit * 1000:
                work = " and ".join(w for w in ("the busy ring" if layout.ring else "",
                                                "%d run(s)" % layout.runs if layout.runs else "") if w)
                self.hang("%s going, not moved for %d s, though the window draws" % (work, layout.still // 1000),
                          self.s.main_window)
            if last is not None and layout.signature() == last.signature():
                return layout
            last = layout
            time.sleep(0.3)
        return last

    def answer(self):
        # Right after a window of the toolkit's own ends, the main window mostly takes no key
        # until it is given the keyboard once more: a short first ask, not a hang limit lost.
        first = NATIVE_AFTER if self.native_closed else self.hang_limit
        self.native_closed = False
        layout = self.s.ask_layout(first)
        if layout is not None or not self.s.running():
            return layout
        # A window of the toolkit's own (a file chooser) is modal: the main window takes no key
        # until it ends, which the next step sees to.
        if len(self.s.windows()) > 1:
            return None
        # The keyboard elsewhere: the main window given it again, and asked once more. A
        # program still at work gets a few limits more (under ThreadSanitizer on a loaded
        # machine a frame of a big photo takes seconds, and each move of a stroke waits for
        # one); one that does not work and does not answer hangs.
        self.s.activate()
        waited = first
        for _ in range(BUSY_LIMITS):
            waited += self.hang_limit
            cpu = self.s.cpu_seconds()
            layout = self.s.ask_layout(self.hang_limit)
            if layout is not None or not self.s.running() or len(self.s.windows()) > 1:
                return layout
            busy = self.s.cpu_seconds() - cpu
            if busy < BUSY_SHARE * self.hang_limit:
                break
            self.note("no layout within %d s, the program busy (%.0f s of processor)" % (self.hang_limit, busy))
        self.hang("no answer to Ctrl+Shift+F12 within %d s" % waited, self.s.main_window)

    def hang(self, why, window):
        """Fails the run on a hang, with every thread's stack and whether the toolkit's main
        loop still answers the window manager; with --hold the program is left running for a
        debugger until it ends or the soak is interrupted."""
        answers = self.s.ping(window, 10)
        why = "hang: %s; the program's main loop %s the window manager's ping" % (
            why, "answers" if answers else "does not answer")
        # What the window showed, before the stacks are taken and the program ends.
        os.makedirs(self.args.keep, exist_ok=True)
        self.hang_shot = self.kept("-hang.png")
        self.s.screenshot(self.hang_shot)
        trace = self.s.backtrace()
        if self.args.hold:
            print("\nsoak: %s\nsoak: program pid %d held on display :%d (scratch %s); Ctrl+C ends the soak" %
                  (why, self.s.program.pid, self.s.display, self.s.root), file=sys.stderr, flush=True)
            try:
                while self.s.running():
                    time.sleep(1)
            except KeyboardInterrupt:
                pass
        else:
            self.s.program.send_signal(signal.SIGABRT)
            time.sleep(5)
        raise Failure("%s\n%s" % (why, trace))

    def context(self, layout):
        """Where the input goes: the top modal sprite (a menu or a dialog), else the page the
        main window shows; its name and index."""
        for i in reversed(layout.tops()):
            cls = layout.entries[i].cls
            if is_popup(cls):
                return "menu", i
            if is_dialog(cls):
                return "dialog " + cls, i
        for name, cls in (("preview", "CSAlbumPreview"), ("cutout", "CMaskView"), ("edit", "CSEditView"),
                          ("album", "CSAlbumPhotoList")):
            i = layout.find("sprite", cls)
            if i >= 0:
                return name, i
        return "other", -1

    def place_of(self, layout, where, index):
        """The place of the list a step's context is: a dialog's class, a page; None for a
        menu or anything else."""
        if where.startswith("dialog "):
            return where
        if where in ("edit", "album", "preview"):
            return "page " + where
        if where == "cutout":
            page = layout.entries[index].parent
            cls = layout.entries[page].cls if page >= 0 else ""
            return next((p for p in places.CUT_OUT_PAGES if places.PAGES[p] == cls), None)
        return None

    def pages_around(self, layout, e):
        """The pages of the list an entry lies in."""
        found, at = [], e.parent
        while at >= 0:
            cls = layout.entries[at].cls
            found += [p for p, c in places.PAGES.items() if c == cls]
            at = layout.entries[at].parent
        return found

    def visit(self, place):
        if place is None:
            return
        self.visits[place] += 1
        # A new place after a send: that entry leads there.
        if self.last_target and place != self.last_place:
            self.leads[self.last_target].add(place)
        self.stay = self.stay + 1 if place == self.last_place else 0
        self.last_place = place

    def targets(self, layout, within):
        """The enabled entries one may click inside the entry at within (everywhere when -1)."""
        found = []
        entries = layout.under(within) if within >= 0 else list(enumerate(layout.entries))
        for i, e in entries:
            if not e.enabled or e.w <= 2 or e.h <= 2:
                continue
            if e.kind in ("item", "menuitem", "tab") or (e.kind == "sprite" and ("Button" in e.cls or
                                                                                   "Check" in e.cls or
                                                                                   "Slider" in e.cls or
                                                                                   "Edit" in e.cls)):
                # Never the frame's minimise: an iconified window draws nothing.
                parent = layout.entries[e.parent] if e.parent >= 0 else None
                if e.kind == "sprite" and e.id == FRAME_MINIMIZE and parent is not None and parent.cls == "CFrame":
                    continue
                if e.kind == "sprite" and e.id == FRAME_CLOSE and parent is not None and parent.cls == "CFrame":
                    continue
                found.append(e)
        return found

    # ---- One step

    def read_dialogs(self):
        """The dialog classes the log says were asked for since the last step: a box that
        closes before a layout shows it counts too."""
        lines = self.s.lines
        if self.log_read[0] != self.s.runs:
            self.log_read = (self.s.runs, 0)
        for line in lines[self.log_read[1]:]:
            if line.startswith("Dialog "):
                self.logged.add("dialog " + line[7:].strip())
        self.log_read = (self.s.runs, len(lines))

    def choose(self, rng, weighted):
        weighted = [(w, name, fn) for w, name, fn in weighted if name not in self.skip and w > 0]
        total = sum(w for w, _, _ in weighted)
        pick = rng.random() * total
        for w, name, fn in weighted:
            pick -= w
            if pick <= 0:
                return name, fn
        return weighted[-1][1], weighted[-1][2]

    def do_step(self):
        rng = self.rng()
        windows = self.s.windows()
        if len(windows) > 1:
            self.native(rng, self.s.dialog_window(windows))
            return
        layout = self.layout()
        if layout is None:
            return
        self.read_dialogs()
        where, index = self.context(layout)
        # A draw's names are those of its context, a menu's those of the entry that opened it.
        if where != self.where:
            self.draws = "%s after %s" % (where, self.last_target or self.where)
        self.where = where
        self.visit(self.place_of(layout, where, index))
        # Steps since the cut-out page came up, boxes and menus over it included.
        cutout = any(layout.find("sprite", places.PAGES[p]) >= 0 for p in places.CUT_OUT_PAGES)
        self.cutout_stay = self.cutout_stay + 1 if cutout else 0
        if where == "album":
            # The album shows its folders or its search beside the photos.
            for page in ("page folders", "page search"):
                if layout.find("sprite", places.PAGES[page]) >= 0:
                    self.visits[page] += 1
        self.last_target = None
        # A menu that came up after a row was clicked is that row's submenu.
        row, self.last_row = self.last_row, None
        menus = {e.id for e in layout.entries if e.depth == 0 and e.kind == "sprite" and is_popup(e.cls)}
        if row and menus - self.menus:
            self.submenus[row].update(menus - self.menus)
        self.menus = menus
        if where == "menu":
            menu = self.targets(layout, index)
            # Each menu's rows a draw of their own: a submenu's draw over the rows of every menu
            # seen after the same button sent nothing most of the time.
            row = "menu row of %s %d" % (layout.entries[index].cls, layout.entries[index].id)
            # Its rows known even when it is left at once: else a button whose menu was first
            # escaped never gained from the dialogs its rows open.
            named, _ = self.seen(layout, menu, row)
            # Seldom left unused while a row leads to a dialog not yet reached.
            escape = 0.25 if any(self.opens_new_dialog(n) for n in sorted(named)) else 1
            options = [(8, "click", lambda: self.click_one(rng, layout, menu, row)),
                       (escape, "escape", lambda: self.send_key("Escape"))]
        elif where.startswith("dialog"):
            options = self.dialog_options(rng, layout, index, where[7:])
        elif where == "edit":
            options = self.edit_options(rng, layout, index)
        elif where == "cutout":
            options = self.cutout_options(rng, layout, index)
        elif where == "album":
            options = self.album_options(rng, layout, index)
        elif where == "preview":
            options = [(4, "key", lambda: self.send_key(rng.choice(PREVIEW_KEYS))),
                       (1, "click", lambda: self.click_one(rng, layout, self.targets(layout, -1), "target")),
                       (self.stay / 2, "escape", lambda: self.leave_preview(rng, layout, index))]
        else:
            options = [(3, "click", lambda: self.click_one(rng, layout, self.targets(layout, -1), "target")),
                       (1, "escape", lambda: self.send_key("Escape")),
                       (1, "tab", lambda: self.click_one(rng, layout, self.kind(layout, "tab"), "tab"))]
        options += [(0.3, "help", lambda: self.send_key("alt+h")),
                    (0.15, "quit", lambda: self.quit(rng, layout))]
        # Drawn over the options in a fixed order, whatever order the place lists them in.
        options.sort(key=lambda o: o[1])
        name, action = self.choose(rng, options)
        self.sent[name] += 1
        action()

    # ---- Actions

    def pick(self, rng, layout, entries, what):
        """One entry drawn over the names of its draw: those there now and those seen there
        before, sorted, each weighted by how seldom it was drawn and how seldom the places it
        led to were visited. None, with a note, when the name drawn is not there."""
        named, known = self.seen(layout, entries, what)
        names = sorted(known)
        if not names:
            self.note("nothing to click (%s)" % what)
            time.sleep(0.3)
            return None
        weights = [1.0 / (1 + self.sent_to[n]) + sum(1.0 / (1 + self.visits[p]) for p in self.leads[n]) +
                   (self.opens_new_dialog(n) if n in named else 0) for n in names]
        at = rng.random() * sum(weights)
        name = names[-1]
        for n, w in zip(names, weights):
            at -= w
            if at <= 0:
                name = n
                break
        self.sent_to[name] += 1
        if name not in named:
            self.note("%s not there: %s" % (what, name))
            time.sleep(0.3)
            return None
        self.last_target = name
        self.last_row = name if named[name].kind == "menuitem" else None
        for page in self.pages_around(layout, named[name]):
            self.visits[page] += 1
        return named[name]

    def seen(self, layout, entries, what):
        """The entries of a draw by their names, and every name seen in that draw so far,
        these among them."""
        named = {layout.name(e): e for e in entries}
        known = self.catalogue["%s|%s" % (self.draws if self.where in ("menu", "other") else self.where, what)]
        known.update(named)
        return named, known

    def opens_new_dialog(self, name, draws=None):
        """The weight an entry gains from opening a dialog not yet reached, as the edit page's
        command table and the other pages' handlers say: a menu row that does, a page's panel item
        or button that does; a column button or a submenu's row whose menus lead to such a row,
        through their submenus too; while any is unreached, one whose menu never showed. draws:
        the draw a submenu's row lies in."""
        def new(row, pages=None):
            # "menuitem - ID", a submenu's row with its letter after; "item CLASS ID", "sprite
            # CLASS ID". A page's ids say something only of the dialogs that page's code opens.
            words = row.rsplit("/", 1)[-1].split(" ")
            classes = self.dialog_commands.get(int(words[2]), ()) if words[0] in ("menuitem", "item", "sprite") else ()
            return any(self.unreached_through(c) and (pages is None or self.ways.get(c, set()) & pages)
                       for c in classes)

        # The weight of an unreached dialog behind a row or button wanes with each send of it
        # that did not reach it: one that shows only after a chooser or a selection is not drawn
        # for ever. A way to such rows wanes with them, not with its own sends: a column button
        # is sent for every dialog behind it.
        wane = 1 / (1 + self.sent_to[name] / 2)
        last = name.rsplit("/", 1)[-1]
        # A submenu or a column button never opened leads to new ground as much as one with a
        # few unreached dialogs behind it.
        unseen = NEW_DIALOG_WAY * 1.5 if self.edit_dialogs_left() else 0.0
        # A row that opened a menu is a way to that menu's rows, whatever its id says.
        submenu = last.startswith("menuitem - 0 ") or name in self.submenus
        if last.startswith("menuitem ") and not submenu and new(name):
            return NEW_DIALOG_ROW * wane
        # A tool's cell, or an item of its options panel, while a dialog its code opens is
        # unreached: the panel's items open them (a crop's ratio, a demonstration).
        tool = self.tool_of(name)
        if tool is not None:
            return NEW_DIALOG_WAY * wane if self.tool_left(tool) else 0.0
        # A page's item or button whose handler opens a dialog not yet reached.
        classes = {part.split(" ")[0] for part in name.split("/")}
        pages = {p for p, cls in places.PAGES.items() if cls in classes}
        if last.startswith(("item ", "sprite ")) and pages and new(name, pages):
            return NEW_DIALOG_WAY * wane
        if submenu:
            draws = draws or self.draws
            keys = ["%s|menu row of CSMenu %d" % (draws, i) for i in sorted(self.submenus.get(name, ()))]
            if not any(self.catalogue.get(k) for k in keys):
                return unseen
        elif last.startswith("menuitem "):
            return 0.0
        else:
            draws = "menu after %s" % name
            keys = [k for k in self.catalogue if k.startswith(draws + "|")]
            if not keys:
                return unseen if "/CSAdjustPage " in name else 0.0
        # A way weighs more the more unreached dialogs lie behind it, up to three, each as its
        # row weighs after its sends.
        rows = [row for k in keys for row in sorted(self.catalogue.get(k, ()))]
        behind = sum(self.opens_new_dialog(row, draws) for row in rows)
        return NEW_DIALOG_WAY * min(3.0, behind / NEW_DIALOG_ROW)

    @staticmethod
    def tool_of(name):
        """The tool whose cell or options panel's item the entry is, by its name; None for
        any other."""
        parts = name.split("/")
        words = parts[-1].split(" ")
        if words[0] != "item" or len(parts) < 2:
            return None
        owner = parts[-2].split(" ")
        if owner[0] == "CPanelSprite" and int(owner[1]) > TOOL_PANEL_BASE:
            return int(owner[1]) - TOOL_PANEL_BASE
        # The tool page's cells lie in its panel.
        if len(parts) >= 3 and parts[-3].startswith("CSToolPage "):
            return int(words[2])
        return None

    def click_one(self, rng, layout, entries, what, button=1, repeat=1):
        e = self.pick(rng, layout, entries, what)
        if e is None:
            return
        how = {1: "click", 3: "right-click"}[button] + (" x%d" % repeat if repeat > 1 else "")
        self.note("%s %s: %s" % (how, what, e.describe()))
        self.click(layout, e.centre(), button, repeat)

    def click_in(self, rng, layout, e, button=1, repeat=1):
        px, py = rng.random(), rng.random()
        point = (e.x + int(px * e.w), e.y + int(py * e.h))
        self.note("click%s in %s at %.2f %.2f" % ({1: "", 3: " (right)"}[button] + (" x2" if repeat > 1 else ""),
                                                 e.describe(), px, py))
        self.click(layout, point, button, repeat)

    def click_picture(self, rng, layout, pictures):
        if not pictures:
            self.note("no picture to click")
            return
        p = pictures[0]
        px, py = rng.random(), rng.random()
        self.note("click picture at %.2f %.2f" % (px, py))
        self.click(layout, layout.picture_point(p, px, py))

    def ctrl_click(self, rng, layout, pictures):
        if not pictures:
            self.note("no picture to ctrl+click")
            return
        px, py = rng.random(), rng.random()
        self.note("ctrl+click picture at %.2f %.2f" % (px, py))
        self.ctrl_click_at(layout, layout.picture_point(pictures[0], px, py))

    def ctrl_click_one(self, rng, layout, entries, what):
        e = self.pick(rng, layout, entries, what)
        if e is None:
            return
        self.note("ctrl+click %s: %s" % (what, e.describe()))
        self.ctrl_click_at(layout, e.centre())

    def ctrl_click_at(self, layout, point):
        x, y = layout.screen(point)
        self.pointer_input(*(self.move_to(x, y) + ["keydown", "ctrl", "click", 1, "keyup", "ctrl"]))
        time.sleep(0.4)

    def stroke(self, rng, layout, pictures, hold=None):
        n = rng.randint(2, 8)
        points = [(rng.uniform(0.02, 0.98), rng.uniform(0.02, 0.98)) for _ in range(n)]
        if not pictures:
            self.note("no picture to stroke")
            return
        p = pictures[0]
        # In steps between the points, so that the drag moves as a hand does.
        path = [points[0]]
        for a, b in zip(points, points[1:]):
            path += [(a[0] + (b[0] - a[0]) * k / 4, a[1] + (b[1] - a[1]) * k / 4) for k in range(1, 5)]
        self.note("%s through %s" % ("pan (space held)" if hold else "stroke",
                                     " ".join("%.2f,%.2f" % q for q in points)))
        self.drag(layout, [layout.picture_point(p, x, y) for x, y in path], hold=hold)

    def drag_in(self, rng, layout, entries):
        dx, dy = rng.uniform(-0.5, 0.5), rng.uniform(-0.2, 0.2)
        e = self.pick(rng, layout, [e for e in entries if e.kind == "sprite"], "drag")
        if e is None:
            return
        x, y = e.centre()
        to = (x + int(dx * max(e.w, 60)), y + int(dy * max(e.h, 20)))
        self.note("drag %s by %d,%d" % (e.describe(), to[0] - x, to[1] - y))
        self.drag(layout, [(x, y), ((x + to[0]) // 2, (y + to[1]) // 2), to])

    def send_key(self, keys):
        self.note("key " + keys)
        self.key(keys)

    def type_text(self, rng):
        word = rng.choice(WORDS)
        self.note("type %r" % word)
        self.s.xdotool("key", "--clearmodifiers", "ctrl+a", "type", "--delay", 20, word)
        time.sleep(0.3)

    def search_tab(self, rng, layout):
        """The folder frame's tabs, the album's Folders and Search."""
        tabs = [e for e in self.kind(layout, "tab") if layout.entries[e.parent].cls != "CSMainTabFrame"]
        self.click_one(rng, layout, tabs, "search tab")

    def quit(self, rng, layout):
        """The frame's close button; the close question answered Yes now and then, when the
        program ends and starts again. Over a page the close asks; over a menu or a box it
        is refused, and over the album's preview it closes that."""
        yes = rng.random() < 0.4
        where, _ = self.context(layout)
        # Where it asks nothing, no hang limit is waited out for the question.
        patience = self.hang_limit if where in PAGES else REFUSED_CLOSE
        if self.close_program(layout, yes, patience) == "unasked" and where in PAGES:
            raise Failure("the close button asked nothing over the %s page" % where)

    def close_program(self, layout, yes, patience=None):
        """The frame's close button, its question answered with yes (then Yes to leaving a
        page's work, No to saving a document again, as CloseProgram of the main road test
        does) or No. False without a close button; "unasked" when the program, still
        answering, has asked nothing patience s (a hang limit) after the click; else
        "asked"."""
        patience = patience or self.hang_limit
        frame = layout.find("sprite", "CFrame")
        close = [e for _, e in layout.under(frame) if e.kind == "sprite" and e.id == FRAME_CLOSE] if frame >= 0 else []
        if not close:
            self.note("no close button")
            return False
        self.note("close button, answering %s" % ("yes" if yes else "no"))
        self.s.read_log()
        seen = len(self.s.lines)
        self.click(layout, close[0].centre())
        # An exit under a sanitizer takes a while: the leak check, the threads' ends.
        clicked = time.time()
        end = clicked + 150
        asked = False
        while time.time() < end and self.s.running():
            if not asked and time.time() > clicked + patience and self.s.ask_layout(self.hang_limit) and \
                    not any(line.startswith("Message box: ") for line in self.s.lines[seen:]):
                self.note("the close asked nothing")
                return "unasked"
            self.s.read_log()
            for line in self.s.lines[seen:]:
                if line.startswith("Message box: "):
                    question = line[len("Message box: "):]
                    answer = "y" if yes and (question == self.close_question or
                                             "save" not in question.lower()) else "n"
                    self.note("answer %s to %r" % (answer, question))
                    time.sleep(0.5)
                    self.s.xdotool("key", "--clearmodifiers", answer)
                    asked = asked or question == self.close_question
            seen = len(self.s.lines)
            if asked and not yes:
                break
            time.sleep(0.3)
        # Ended, or still running: then the soak goes on (and its end tells a close that never
        # ends).
        self.expect_exit = yes and not self.s.running()
        return "asked"

    def native(self, rng, window, escape=False):
        """A window of the toolkit's own (a file chooser, a print dialog), modal over the main
        window: a name typed into it, or Escape. The first try names a new file (a save chooser
        takes it into the folder it shows), the second a photo of the album (an open chooser
        is given that at once), the page setup takes its defaults; the third closes it."""
        title = self.s.tool(["xdotool", "getwindowname", window], timeout=10).strip()
        tries = self.native_tries[window]
        self.native_tries[window] += 1
        place = places.chooser(title, self.s.window_role(window))
        self.visit(place)
        self.sent["native"] += 1
        self.s.xdotool("windowactivate", "--sync", window, timeout=10)
        time.sleep(0.5)
        pick = rng.random()
        # The album may have deleted or renamed the folder itself.
        # A photo, not the series' folder, which an open chooser would go into.
        photos = (sorted(n for n in os.listdir(self.s.pictures) if os.path.isfile(os.path.join(self.s.pictures, n)))
                  if os.path.isdir(self.s.pictures) else []) or ["none"]
        photo = photos[min(int(rng.random() * len(photos)), len(photos) - 1)]
        if escape or pick < 0.2 or tries >= 2 or "native" in self.skip:
            self.close_native(window, title)
        elif title == "Page Setup":
            # Its defaults taken (its Apply by its key; Return goes to the focused list): the
            # print dialogs show only after it.
            self.note("native window %r: alt+a" % title)
            self.s.xdotool("key", "--clearmodifiers", "alt+a")
            time.sleep(1.5)
        else:
            # No leading slash: the chooser's completion would list the root folder.
            # An open chooser takes a name it does not list as a search, and then the photo
            # too: it is given the photo first.
            path = "soak-%d" % self.step if tries == 0 and place != "chooser file open" else "~/Pictures/" + photo
            self.note("native window %r: type %s" % (title, path))
            self.s.xdotool("key", "--clearmodifiers", "ctrl+a", "type", "--delay", 15, path)
            self.s.xdotool("key", "--clearmodifiers", "Return")
            time.sleep(1.5)
        if len(self.s.windows()) <= 1:
            self.s.activate()
            self.native_closed = True

    def close_native(self, window, title):
        """Escape, then the window manager's close (the window's ×), each sent once. Once the
        main loop answers a ping it has taken the key: a window still open a while after has
        refused it (a chooser whose type-ahead search holds Escape); no answer is a hang."""
        for how, keys, wait in (("Escape", "Escape", self.hang_limit / 4),
                                ("the window manager's close", "alt+F4", self.hang_limit)):
            self.note("native window %r: %s" % (title, how))
            self.s.xdotool("key", "--clearmodifiers", keys)
            # Gone at once, it is not pinged: a window no more answers no ping, which waited out
            # a hang limit at every close.
            if self.native_gone(window, 1):
                return
            answers = self.s.ping(window, self.hang_limit)
            if self.native_gone(window, wait if answers else 0):
                return
            if not answers:
                self.hang("the native window %r stays open %d s after %s" % (title, self.hang_limit, how), window)
        raise Failure("the native window %r stays open after Escape and the window manager's close, though the "
                      "program's main loop answers" % title)

    def native_gone(self, window, wait):
        """Whether the native window has closed, or does within wait s."""
        end = time.time() + wait
        while self.s.running() and window in self.s.windows():
            if time.time() >= end:
                return False
            time.sleep(0.5)
        return True

    # ---- The run

    def made_photos(self):
        """The run's photos, written anew, each with the digest of the bytes it was made with."""
        return {p: _digest(p) for p in fixtures.make(self.s.pictures)}

    def start(self, rng):
        # The album's Delete, Ctrl+X and rename reach the run's photos too, and a save chooser
        # given a photo's name writes over it: a start is on one that still holds the bytes it
        # was made with, the set made again once none does.
        left = [p for p, digest in self.photos.items() if os.path.isfile(p) and _digest(p) == digest]
        if not left:
            self.photos = self.made_photos()
            left = list(self.photos)
        photo = rng.choice(left)
        self.note("start on %s" % os.path.basename(photo))
        if self.s.start_program(photo):
            # Ready once its edit page shows.
            end = time.time() + 180
            while time.time() < end and self.s.running():
                layout = self.s.ask_layout(self.hang_limit)
                if layout is not None and layout.find("sprite", "CSEditView") >= 0:
                    return
                time.sleep(1)
        self.check()
        raise Failure("the program did not show its edit page on %s" % photo)

    def check(self):
        """A report, a crash or an end nobody asked for fails the run."""
        reports = self.s.reports()
        if reports:
            # The sanitizer writes its report as it goes, and ends the program once it is whole.
            if self.s.running():
                try:
                    self.s.program.wait(180)
                except Exception:
                    pass
                reports = self.s.reports()
            path, text = reports[0]
            raise Failure("sanitizer report %s:\n%s" % (os.path.basename(path), text))
        if not self.s.running():
            code = self.s.program.returncode if self.s.program else None
            # The close asked and answered: by the frame's button, or by a menu's row and a key;
            # after it only each changed photo's save question.
            self.s.read_log()
            asked = [line[len("Message box: "):] for line in self.s.lines if line.startswith("Message box: ")]
            last = max((i for i, text in enumerate(asked) if text == self.close_question), default=-1)
            save = self.save_question.split("%ls")
            saves = all(len(save) == 2 and text.startswith(save[0]) and text.endswith(save[1])
                        for text in asked[last + 1:])
            if code == 0 and (self.expect_exit or (last >= 0 and saves)):
                return "ended"
            if code is not None and code < 0:
                raise Failure("the program died of signal %d (%s)" % (-code, signal.Signals(-code).name))
            raise Failure("the program ended with code %s%s" % (code, "" if self.expect_exit else " unasked"))
        return None

    def run(self):
        self.s = sess.Session(self.args.build, keep_scratch=self.args.keep_scratch,
                              fast_unwind=self.args.fast_unwind)
        # Seconds without an answer to Ctrl+Shift+F12; ThreadSanitizer runs the program many
        # times slower.
        self.hang_limit = self.args.hang or (60 if self.s.sanitizer == "thread" else 20)
        self.job_limit = self.args.job_hang or JOB_LIMITS.get(self.s.sanitizer, JOB_LIMITS["address"])
        print("soak: seed %d, %d steps, %s build %s, scratch %s" % (self.seed, self.args.steps,
                                                                  self.s.sanitizer or "plain", self.args.build,
                                                                  self.s.root), flush=True)
        status = 0
        self.began = time.time()
        try:
            self.photos = self.made_photos()
            self.close_question = self.s.string("closeProgram")
            self.save_question = self.s.string("onclosesave")
            self.s.start_display()
            self.start(random.Random("%d:start" % self.seed))
            while self.step < self.args.steps and not self.out_of_time():
                self.step += 1
                self.do_step()
                if self.check() == "ended":
                    self.expect_exit = False
                    self.s.program = None
                    self.start(self.rng())
            # The close at the end: the leak check runs as the program exits.
            self.finish()
            print("soak: passed, %d steps" % self.step)
        except Failure as failure:
            status = 1
            self.report(str(failure))
        except KeyboardInterrupt:
            status = 130
            self.report("interrupted")
        finally:
            self.summary(len(self.s.reports()))
            self.s.close()
        return status

    def out_of_time(self):
        """Whether the run's --minutes have passed: it then ends at the step it reached, and
        those steps replay it."""
        return bool(self.args.minutes) and time.time() - self.began >= 60 * self.args.minutes

    def finish(self):
        """The program closed as a user closes it, its open boxes ended first: the leak check
        runs as it exits."""
        for attempt in range(15):
            self.step += 1
            if len(self.s.windows()) > 1:
                self.native(self.rng(), self.s.dialog_window(self.s.windows()), escape=True)
                continue
            layout = self.layout()
            if layout is None:
                continue
            where, index = self.context(layout)
            if where == "preview":
                self.send_key("Escape")
                continue
            if where not in ("menu", "other") and not where.startswith("dialog"):
                closed = self.close_program(layout, True)
                if closed == "unasked":
                    raise Failure("the close button asked nothing over the %s page" % where)
                if closed:
                    break
                # Full screen has no close button: back to the window first; without that
                # button either, a box over the window is ended.
                frame = layout.find("sprite", "CFrame")
                full = [e for _, e in layout.under(frame) if e.kind == "sprite" and
                        e.id == FRAME_FULL_SCREEN] if frame >= 0 else []
                if full:
                    self.click_one(self.rng(), layout, full, "full screen")
                else:
                    self.send_key("Escape")
                continue
            # Escape ends a menu and most dialogs; a question takes Yes (leave the cut-out, drop
            # the work); whatever stays has its close button pressed.
            closers = [e for e in self.targets(layout, index) if e.kind == "sprite" and e.id == ID_CANCEL]
            if where == "dialog CSMessageDlg":
                self.send_key("y" if attempt % 2 == 0 else "Return")
            elif attempt % 3 == 2 and closers:
                self.click_one(self.rng(), layout, closers, "close")
            else:
                self.send_key("Escape")
        if self.s.running():
            self.check()
            raise Failure("the program did not end when closed")
        time.sleep(1)
        self.check()

    def kept(self, suffix):
        return os.path.join(self.args.keep, "seed-%d%s" % (self.seed, suffix))

    def report(self, why):
        print("\nsoak: FAILED at step %d: %s" % (self.step, why.rstrip()), file=sys.stderr)
        print("soak: the last %d actions:" % len(self.history), file=sys.stderr)
        for line in self.history:
            print("    " + line, file=sys.stderr)
        flags = "".join(" --skip " + k for k in self.args.skip) + (" --fast-unwind" if self.args.fast_unwind else "")
        # The same steps up to the failing one.
        replay = "tools/soak --build %s%s %d %d" % (self.args.build, flags, self.step, self.seed)
        print("soak: replay with  %s" % replay, file=sys.stderr)
        if self.s.display is not None:
            os.makedirs(self.args.keep, exist_ok=True)
            stem = self.kept("")
            with open(stem + ".txt", "w") as f:
                f.write("step %d: %s\n\nlast actions:\n%s\n\nreplay: %s\n" % (self.step, why, "\n".join(self.history),
                                                                               replay))
            for name in os.listdir(self.s.root):
                if name.startswith(("velmora", "program-")):
                    shutil.copy(os.path.join(self.s.root, name), stem + "-" + name)
            for path, _ in self.s.reports():
                shutil.copy(path, stem + "-" + os.path.basename(path))
            if not self.hang_shot:
                self.s.screenshot(stem + ".png")
            print("soak: kept in %s*" % stem, file=sys.stderr)

    def reached(self):
        """The places of the list reached: visited, or a dialog the log says was asked for."""
        return [p for p in self.places if self.visits[p] or p in self.logged]

    def summary(self, reports):
        """What a closing note quotes: the run's length, steps, places reached of the list,
        starts and sanitizer reports; the edit page's dialogs reached; each place reached with
        its visits, and those never reached."""
        reached = self.reached()
        edit = ["dialog " + c for c in places.edit_dialog_classes()]
        print("soak: seed %d, %.1f min, %d steps, %d actions sent, %d of %d places reached, %d starts, reports: %s" %
              (self.seed, (time.time() - self.began) / 60, self.step, sum(self.sent.values()), len(reached),
               len(self.places), self.s.runs, reports or "none"), flush=True)
        dialogs = [p for p in self.places if p.startswith("dialog ")]
        base = ["dialog " + c for c in places.interface_dialogs()]
        print("soak: pages %d of %d, dialogs %d of %d, those a row, cell, key or button opens %d of %d (%.0f %%), "
              "those the edit page's commands open %d of %d" %
              (sum(p in reached for p in places.PAGES), len(places.PAGES), sum(p in reached for p in dialogs),
               len(dialogs), sum(p in reached for p in base), len(base),
               100.0 * sum(p in reached for p in base) / len(base), sum(p in reached for p in edit), len(edit)))
        print("soak: actions %s" % dict(sorted(self.sent.items())))
        print("soak: reached %s" % ", ".join("%s %d" % (p, self.visits[p]) for p in reached))
        print("soak: never reached %s" % (", ".join(p for p in self.places if p not in reached) or "none"))
        others = sorted(p for p in self.visits if p not in self.places)
        if others:
            print("soak: outside the list %s" % ", ".join("%s %d" % (p, self.visits[p]) for p in others))


def main(argv):
    parser = argparse.ArgumentParser(prog="tools/soak", description=__doc__.split("\n\n")[0])
    parser.add_argument("steps", type=int, help="the run's length: steps, each one action or none")
    parser.add_argument("seed", type=int, nargs="?", help="the seed (one drawn and printed when left out)")
    parser.add_argument("--build", default=os.path.join(TOP, "build-asan"),
                        help="the build folder whose bin/velmora runs (default build-asan/)")
    parser.add_argument("--minutes", type=float, default=0,
                        help="end the run once this many minutes have passed, at the step it reached (its figures "
                             "give the steps that replay it)")
    parser.add_argument("--skip", action="append", default=[], choices=CLASSES,
                        help="an action class never sent (again for more)")
    parser.add_argument("--hang", type=int, default=0,
                        help="seconds without an answer that make a hang (20; 60 under ThreadSanitizer)")
    parser.add_argument("--hold", action="store_true",
                        help="on a hang, leave the program running and print its pid for a debugger")
    parser.add_argument("--job-hang", type=int, default=0,
                        help="seconds a job going (the busy ring, a run) may stay without moving before it is a hang "
                             "(120; 360 under AddressSanitizer, 600 under ThreadSanitizer)")
    parser.add_argument("--keep", help="the folder that receives a failed run's report, log, screenshot and stacks "
                                       "(default BUILD/soak-failed)")
    parser.add_argument("--keep-scratch", action="store_true", help="leave the scratch folder")
    parser.add_argument("--fast-unwind", action="store_true",
                        help="the fast unwinder on every allocation: a leak inside a library built without frame "
                             "pointers then shows as malloc and g_malloc alone, which no suppression tells from ours")
    parser.add_argument("-v", "--verbose", action="store_true", help="print every action")
    args = parser.parse_args(argv)
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 1 << 31)
    args.build = os.path.abspath(args.build)
    args.keep = os.path.abspath(args.keep or os.path.join(args.build, "soak-failed"))
    if not os.access(os.path.join(args.build, "bin", sess.WINDOW_CLASS), os.X_OK):
        print("tools/soak: no program in %s/bin (cmake --build %s --target velmora)" % (args.build, args.build),
              file=sys.stderr)
        return 2
    return Soak(args).run()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
