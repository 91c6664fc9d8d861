"""The driver's judgement of a program that does not answer: a native window closed once and
waited for, a hang told from a window that is slow to close or a program at work, a close that
asks nothing over a page. The program and its X server are stood in for by a session whose
clock is the test's."""

import argparse
import os
import random
import shutil
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import choices  # noqa: E402
import soak  # noqa: E402

MAIN, CHOOSER = "100", "200"


def command_ids(cls):
    """The command ids the place reader finds opening a dialog class."""
    return sorted(i for i, classes in soak.places.command_dialogs().items() if cls in classes)


def tool_ids(cls):
    """The ids of the tools whose code the place reader finds opening a dialog class."""
    return [i for i, classes in soak.places.tool_dialogs().items() if cls in classes]


class Clock:
    def __init__(self):
        self.now = 0.0

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


class Program:
    pid = 4242

    def send_signal(self, sig):
        self.signal = sig


class FakeSession:
    """A program with a main window and a chooser over it. The chooser goes close_after s
    after the first of the keys in closes_on; answers says whether the main loop answers the
    window manager's ping; each layout asked for takes busy s of processor and none comes."""

    def __init__(self, clock, closes_on=(), close_after=0.0, answers=True, busy=0.0, layouts=(), click_asks=None):
        self.clock, self.closes_on, self.close_after = clock, closes_on, close_after
        self.answers, self.busy, self.layouts = answers, busy, list(layouts)
        # The question a click puts in the log, if any.
        self.click_asks, self.lines, self.logged = click_asks, [], []
        self.open = [MAIN, CHOOSER]
        self.keys, self.commands = [], []
        self.closing_at = None
        self.cpu = 0.0
        self.program = Program()
        self.main_window, self.display, self.root, self.pictures = MAIN, 7, "/nowhere", "/nowhere"
        self.runs, self.shots = 1, []

    def windows(self):
        if self.closing_at is not None and self.clock.now >= self.closing_at and CHOOSER in self.open:
            self.open.remove(CHOOSER)
        return list(self.open)

    def xdotool(self, *args, timeout=30):
        self.commands.append(args)
        if "click" in args and self.click_asks:
            self.logged.append("Message box: " + self.click_asks)
        if args[:2] == ("key", "--clearmodifiers"):
            self.keys.append(args[2])
            if args[2] in self.closes_on and self.closing_at is None:
                self.closing_at = self.clock.now + self.close_after
        return True

    def tool(self, args, timeout=30):
        return ""

    def running(self):
        return True

    def read_log(self):
        new, self.logged = self.logged, []
        self.lines.extend(new)
        return new

    def activate(self):
        return True

    def ping(self, window, limit):
        return self.answers

    def backtrace(self):
        return "the threads' stacks"

    def screenshot(self, path):
        self.shots.append(path)

    def window_role(self, window):
        return ""

    def cpu_seconds(self):
        return self.cpu

    def ask_layout(self, limit):
        self.clock.sleep(limit)
        self.cpu += self.busy
        return self.layouts.pop(0) if self.layouts else None


class SoakJudgementTest(unittest.TestCase):
    HANG, JOB = 20, 120

    def setUp(self):
        self.keep = tempfile.mkdtemp(prefix="soak-test-")
        self.addCleanup(shutil.rmtree, self.keep, True)

    def soak_on(self, **session):
        self.clock = Clock()
        patcher = mock.patch.object(soak, "time", self.clock)
        patcher.start()
        self.addCleanup(patcher.stop)
        driver = soak.Soak(argparse.Namespace(seed=1, skip=[], verbose=False, hold=False, keep=self.keep))
        driver.hang_limit, driver.job_limit = self.HANG, self.JOB
        driver.s = FakeSession(self.clock, **session)
        return driver

    def test_a_native_window_gets_escape_once_then_its_close_and_a_window_still_open_fails(self):
        cases = [
            # closes on, after s, loop answers: keys sent, failure
            (("Escape",), 0, True, ["Escape"], None),
            # A chooser under ThreadSanitizer takes seconds to go: waited for, no second key.
            (("Escape",), self.HANG / 8, True, ["Escape"], None),
            # Gone before the ping could be answered.
            (("Escape",), 0, False, ["Escape"], None),
            # A chooser whose type-ahead search holds Escape.
            (("alt+F4",), 0, True, ["Escape", "alt+F4"], None),
            ((), 0, True, ["Escape", "alt+F4"], "stays open after Escape and the window manager's close"),
            # The main loop stuck inside the chooser: a hang, told at the first key.
            ((), 0, False, ["Escape"], "hang: the native window '' stays open 20 s after Escape; the program's "
                                       "main loop does not answer"),
        ]
        for closes_on, after, answers, keys, failure in cases:
            with self.subTest(closes_on=closes_on, after=after, answers=answers):
                driver = self.soak_on(closes_on=closes_on, close_after=after, answers=answers)
                if failure:
                    with self.assertRaises(soak.Failure) as caught:
                        driver.native(random.Random(1), CHOOSER, escape=True)
                    self.assertIn(failure, str(caught.exception))
                else:
                    driver.native(random.Random(1), CHOOSER, escape=True)
                    self.assertEqual(driver.s.windows(), [MAIN])
                self.assertEqual(driver.s.keys, keys)

    def test_a_layout_that_does_not_come_is_a_hang_unless_the_program_is_at_work(self):
        limit = self.HANG
        # A processor's whole time, or next to none.
        busy, idle = float(limit), 0.5
        cases = [
            # processor per ask, layouts the asks give: the layout, or the failure
            (busy, [None, None, "layout"], "layout"),
            (idle, [None, None, "layout"], "hang: no answer to Ctrl+Shift+F12"),
            (busy, [], "hang: no answer to Ctrl+Shift+F12"),
        ]
        for cpu, layouts, expected in cases:
            with self.subTest(cpu=cpu, layouts=layouts):
                driver = self.soak_on(busy=cpu, layouts=layouts)
                driver.s.open = [MAIN]
                if expected == "layout":
                    self.assertEqual(driver.answer(), "layout")
                else:
                    with self.assertRaises(soak.Failure) as caught:
                        driver.answer()
                    self.assertIn(expected, str(caught.exception))
                    self.assertEqual(driver.s.program.signal, soak.signal.SIGABRT)
        # A program busy for ever is stopped after a few limits.
        self.assertLessEqual(self.clock.now, 10 * limit)

    def test_a_layout_whose_display_is_held_up_is_a_hang(self):
        # The main loop answers Ctrl+Shift+F12 while it holds the render lock in a box's loop:
        # the layout comes, the box never shows.
        def layout(age):
            return soak.sess.Layout(["Layout window 0 0 1.0 %d" % age, "Layout 0 sprite CFrame 0 0 0 1600 1000 1"])

        cases = [
            # the frame ages of the answers: the failure
            ((-1, -1), None),
            ((40, 40), None),
            # A frame of a big photo under ThreadSanitizer takes seconds.
            ((self.HANG * 500, 40), None),
            ((self.HANG * 1000 + 1000,), "hang: the display was last drawn 21 s ago"),
        ]
        for ages, failure in cases:
            with self.subTest(ages=ages):
                driver = self.soak_on(layouts=[layout(age) for age in ages])
                driver.s.open = [MAIN]
                if failure:
                    with self.assertRaises(soak.Failure) as caught:
                        driver.layout()
                    self.assertIn(failure, str(caught.exception))
                    self.assertEqual(driver.s.program.signal, soak.signal.SIGABRT)
                else:
                    self.assertEqual(driver.layout().frame_age, ages[-1])

    def test_work_that_stays_without_moving_behind_a_drawing_window_is_a_hang(self):
        # The window draws and answers; the busy ring or a run goes on and never moves.
        def layout(ring, runs, still):
            return soak.sess.Layout(["Layout window 0 0 1.0 40 %d %d %d" % (ring, runs, still),
                                     "Layout 0 sprite CFrame 0 0 0 1600 1000 1"])

        limit = self.JOB * 1000
        cases = [
            # ring, runs, ms since the work moved: the failure
            (0, 0, -1, None),
            (1, 0, limit - 1000, None),
            (0, 2, limit, None),
            (1, 0, limit + 1000, "hang: the busy ring going, not moved for 121 s"),
            (0, 1, limit + 5000, "hang: 1 run(s) going, not moved for 125 s"),
            (1, 1, limit + 1000, "hang: the busy ring and 1 run(s) going"),
        ]
        for ring, runs, still, failure in cases:
            with self.subTest(ring=ring, runs=runs, still=still):
                driver = self.soak_on(layouts=[layout(ring, runs, still)] * 2)
                driver.s.open = [MAIN]
                if failure:
                    with self.assertRaises(soak.Failure) as caught:
                        driver.layout()
                    self.assertIn(failure, str(caught.exception))
                    # With every thread's stack and what the window showed.
                    self.assertIn("the threads' stacks", str(caught.exception))
                    self.assertEqual(driver.s.shots, [os.path.join(self.keep, "seed-1-hang.png")])
                    self.assertEqual(driver.s.program.signal, soak.signal.SIGABRT)
                else:
                    self.assertEqual(driver.layout().still, still)

    def test_a_close_that_asks_nothing_over_a_page_fails(self):
        def layout(top):
            return soak.sess.Layout(["Layout window 0 0 1.0", "Layout 0 sprite CFrame 0 0 0 1600 1000 1",
                                     "Layout 1 sprite CSButton %d 1570 0 30 30 1" % soak.FRAME_CLOSE,
                                     "Layout 0 sprite %s 0 0 40 1600 960 1" % top])

        class No:
            def random(self):
                return 0.9

        question = "Do you want to close Velmora?"
        cases = [
            # the place shown, what the click asks: the failure
            ("CSEditView", question, None),
            ("CSEditView", None, "the close button asked nothing over the edit page"),
            # Refused while a menu is open, as a box refuses it.
            ("CSPopupMenu", None, None),
        ]
        for top, asks, failure in cases:
            with self.subTest(top=top, asks=asks):
                driver = self.soak_on(layouts=["layout"], click_asks=asks)
                driver.close_question = question
                driver.s.open = [MAIN]
                if failure:
                    with self.assertRaises(soak.Failure) as caught:
                        driver.quit(No(), layout(top))
                    self.assertIn(failure, str(caught.exception))
                else:
                    driver.quit(No(), layout(top))
                self.assertEqual(driver.s.keys, ["n"] if asks else [])
                # Nothing waits out the exit's limit.
                self.assertLess(self.clock.now, 3 * self.HANG)

    def test_an_end_is_one_the_user_asked_for_only_after_the_close_question(self):
        question = "Do you want to close Velmora?"
        cases = [
            # the driver's own close answered yes, the log's boxes, the exit code: the failure
            (True, [], 0, None),
            # A menu's Exit row, its question answered with a key.
            (False, ["Message box: Save?", "Message box: " + question], 0, None),
            # Answered, then each changed photo's save question.
            (False, ["Message box: " + question, "Message box: Save a.jpg before closing?",
                     "Message box: Save b.jpg before closing?"], 0, None),
            (False, [], 0, "ended with code 0 unasked"),
            (False, ["Message box: " + question, "Message box: Save?"], 0, "ended with code 0 unasked"),
            (False, ["Message box: " + question], -11, "died of signal 11 (SIGSEGV)"),
        ]
        for expected, boxes, code, failure in cases:
            with self.subTest(expected=expected, boxes=boxes, code=code):
                driver = self.soak_on()
                driver.close_question, driver.expect_exit = question, expected
                driver.save_question = "Save %ls before closing?"
                driver.s.logged = list(boxes)
                driver.s.running = lambda: False
                driver.s.reports = lambda: []
                driver.s.program.returncode = code
                if failure:
                    with self.assertRaises(soak.Failure) as caught:
                        driver.check()
                    self.assertIn(failure, str(caught.exception))
                else:
                    self.assertEqual(driver.check(), "ended")

    def test_a_drag_moves_only_where_the_pointer_is_not_and_lets_the_button_go(self):
        # xdotool's synced move to the pointer's own place waits for a motion that never comes;
        # the call then timed out with the button still down.
        layout = soak.sess.Layout(["Layout window 10 20 1.0"])
        cases = [
            # the drag's points, held key: the synced moves sent, in screen points
            ([(0, 0), (1, 0), (2, 1)], None, [(10, 20), (11, 20), (12, 21)]),
            # A 3 by 2 picture's stroke, and a drag by 0,0.
            ([(0, 0), (0, 0), (1, 1), (1, 1), (1, 1), (0, 1)], None, [(10, 20), (11, 21), (10, 21)]),
            ([(5, 5), (5, 5), (5, 5)], "space", [(15, 25)]),
        ]
        for points, hold, moves in cases:
            with self.subTest(points=points, hold=hold):
                driver = self.soak_on()
                driver.drag(layout, points, hold=hold)
                (args,) = driver.s.commands
                sent = [(args[i + 2], args[i + 3]) for i, a in enumerate(args) if a == "mousemove"]
                self.assertEqual(sent, moves)
                self.assertTrue(all(args[i + 1] == "--sync" for i, a in enumerate(args) if a == "mousemove"))
                self.assertEqual(args.count("mousedown"), 1)
                self.assertEqual(args[-4:] if hold else args[-2:], ("mouseup", 1, "keyup", hold) if hold
                                 else ("mouseup", 1))


class ScriptedProgram(FakeSession):
    """A program of three places: the edit page (a column of buttons, a tool panel, a layers
    page, a picture), a menu a column button opens, with a submenu its first row opens, and a
    box a menu row opens (the curve's and the noise reduction's rows log their dialog's class);
    Escape, a click beside a menu or on a box's button goes back. Its layout lists each sprite's
    children in an order of the moment (shuffled by order_seed), and with stale it answers the
    first ask after each change with the layout from before."""
    # The rows: the menu's, the first opening the submenu, and the submenu's; the dialog
    # classes rows log.
    MENU_ROWS, SUBMENU_ROWS = (0, 11005, 12, 13, 14, 15), (13001, 13007, 16, 17)
    LOGS = {11005: "CCurveDlg", 13001: "CNRDlg"}

    def __init__(self, clock, order_seed, stale):
        super().__init__(clock)
        self.open = [MAIN]
        self.state, self.previous, self.asked_since_change = "edit", "edit", 0
        self.order, self.stale = random.Random(order_seed), stale
        self.pointer = (-1, -1)
        self.lines = ["Dialog CProbeDlg"]

    def tree(self, state):
        def sprite(cls, id, rect, children=(), extra=()):
            return ("sprite", cls, id, rect, list(children), list(extra))

        items = lambda ids, x, y: [("item", "-", i, (x + 30 * n, y, 20, 20)) for n, i in enumerate(ids)]  # noqa: E731
        edit = sprite("CSMainTabFrame", 100, (0, 40, 1600, 960), [
            sprite("CSEditPage", 1001, (0, 74, 1600, 920), [
                sprite("CSEditView", 1, (200, 74, 1000, 900), extra=[("picture", "-", 0, (300, 200, 400, 300))]),
                sprite("CSAdjustPage", 2, (0, 74, 180, 900),
                       [sprite("CPanelSprite", 1, (0, 74, 180, 900), extra=items(choices.COLUMN_BUTTONS, 10, 100))]),
                sprite("CSVerticalFrames", 3, (1380, 74, 220, 900), [
                    sprite("CSToolPage", 1, (1380, 100, 200, 90),
                           [sprite("CPanelSprite", 1, (1380, 100, 200, 90), extra=items(range(201, 206), 1390, 110))]),
                    sprite("CSLayerPage", 2, (1380, 300, 200, 200), [sprite("CSButton", 7, (1390, 310, 30, 30))]),
                ]),
            ]),
        ], extra=[("tab", "-", 0, (150, 40, 100, 30)), ("tab", "-", 1, (250, 40, 100, 30))])
        tops = [sprite("CFrame", 0xFFFFFF, (0, 0, 1600, 1000), [sprite("CSButton", soak.FRAME_CLOSE, (1575, 0, 25, 25))]),
                edit]
        if state in ("menu", "submenu"):
            # A row that opens a submenu has id 0, and a row of the edit page's curve command.
            rows = [("menuitem", "-", i, r) for _, _, i, r in items(self.MENU_ROWS, 210, 110)]
            tops.append(sprite("CSMenu", 100, (200, 100, 200, 200), extra=rows))
        if state == "submenu":
            rows = [("menuitem", "-", i, r) for _, _, i, r in items(self.SUBMENU_ROWS, 210, 400)]
            tops.append(sprite("CSMenu", 114, (200, 390, 200, 200), extra=rows))
        if state == "dialog":
            tops.append(sprite("CSMessageDlg", 7, (600, 400, 300, 200),
                               [sprite("CSButton", 5100, (620, 550, 60, 25)),
                                sprite("CSButton", soak.ID_CANCEL, (700, 550, 60, 25))]))
        return tops

    def lines_of(self, state):
        out = ["Layout window 0 0 1.0 40 0 0 -1"]

        def write(node, depth):
            if node[0] == "sprite":
                _, cls, id, (x, y, w, h), children, extra = node
                out.append("Layout %d sprite %s %d %d %d %d %d 1" % (depth, cls, id, x, y, w, h))
                inside = children + extra
                self.order.shuffle(inside)
                for child in inside:
                    write(child, depth + 1)
            else:
                kind, cls, id, (x, y, w, h) = node
                text = " 0 0 400 300" if kind == "picture" else " E" if kind == "menuitem" and id == 0 else ""
                out.append("Layout %d %s %s %d %d %d %d %d 1%s" % (depth, kind, cls, id, x, y, w, h, text))

        for top in self.tree(state):
            write(top, 0)
        return out

    def ask_layout(self, limit):
        self.clock.sleep(0.05)
        self.asked_since_change += 1
        state = self.previous if self.stale and self.asked_since_change == 1 else self.state
        return soak.sess.Layout(self.lines_of(state))

    def go(self, state):
        if state != self.state:
            self.previous, self.state, self.asked_since_change = self.state, state, 0

    def xdotool(self, *args, timeout=30):
        self.commands.append(args)
        if args[:2] == ("key", "--clearmodifiers") and args[2] == "Escape":
            self.go("edit")
        if "mousemove" in args:
            at = args.index("mousemove")
            self.pointer = args[at + 2], args[at + 3]
        if "click" in args:
            x, y = self.pointer
            hit = [e for e in soak.sess.Layout(self.lines_of(self.state)).entries
                   if e.kind != "sprite" or e.cls == "CSButton"]
            hit = [e for e in hit if (e.x + e.w // 2, e.y + e.h // 2) == (x, y)]
            kinds = {(e.kind, e.cls) for e in hit}
            if self.state == "edit" and ("item", "-") in kinds and any(e.id in choices.COLUMN_BUTTONS for e in hit):
                self.go("menu")
            elif self.state in ("menu", "submenu"):
                rows = [e.id for e in hit if e.kind == "menuitem"]
                if rows and rows[0] in self.LOGS:
                    self.lines.append("Dialog " + self.LOGS[rows[0]])
                self.go("submenu" if rows == [0] else "dialog" if rows else "edit")
            elif self.state == "dialog" and ("sprite", "CSButton") in kinds:
                self.go("edit")
        return True


class SoakReplayTest(unittest.TestCase):
    def run_soak(self, seed, order_seed, stale, steps=120):
        clock = Clock()
        with mock.patch.object(soak, "time", clock):
            driver = soak.Soak(argparse.Namespace(seed=seed, skip=["quit", "help", "native"], verbose=False,
                                                  hold=False, keep="/nowhere"))
            driver.hang_limit, driver.job_limit = 20, 120
            driver.s = ScriptedProgram(clock, order_seed, stale)
            for driver.step in range(1, steps + 1):
                driver.do_step()
        return driver

    def test_one_seed_sends_the_same_actions_whatever_the_layout_order_and_timing(self):
        first = self.run_soak(7, order_seed=1, stale=False)
        for order_seed, stale in ((2, False), (3, True)):
            with self.subTest(order_seed=order_seed, stale=stale):
                again = self.run_soak(7, order_seed=order_seed, stale=stale)
                self.assertEqual(again.actions, first.actions)
                self.assertEqual(again.s.commands, first.s.commands)
        # The run went round the program, and another seed goes another way.
        self.assertTrue(first.visits["dialog CSMessageDlg"])
        self.assertNotEqual(self.run_soak(8, order_seed=1, stale=False).actions, first.actions)

    def test_rows_of_unreached_dialogs_are_drawn_first_and_a_submenus_draw_is_its_own(self):
        # Without the weight that the rows of dialogs not yet reached (and the ways to them)
        # gain, eight seeds of these ten had not reached both in 80 steps; a submenu's draws over
        # its parent's rows too sent nothing.
        def first(driver, row):
            return next((int(a.split()[0]) for a in driver.actions if a.endswith("menuitem - %d" % row)), None)

        for seed in range(1, 11):
            with self.subTest(seed=seed):
                driver = self.run_soak(seed, order_seed=1, stale=False, steps=80)
                self.assertEqual({"dialog CCurveDlg", "dialog CNRDlg"} - driver.logged, set())
                self.assertTrue(any("CSMenu 114" in a for a in driver.actions))
                self.assertEqual([a for a in driver.actions if "menu row" in a and "not there" in a], [])
                # Once reached, a dialog's row is one among the others.
                reached = first(driver, 11005)
                after = [a for a in driver.actions if a.startswith("click menu row of CSMenu 100") and
                         int(a.split()[0]) > reached]
                self.assertLess(sum(a.endswith("11005") for a in after), max(len(after) / 2, 2))

    def test_an_entry_is_named_by_where_it_lies_and_a_submenus_row_by_its_letter_too(self):
        layout = soak.sess.Layout(["Layout window 0 0 1.0", "Layout 0 sprite CSMenu 100 0 0 90 90 1",
                                   "Layout 1 menuitem - 0 0 0 90 20 1 E", "Layout 1 menuitem - 0 0 20 90 20 1 F",
                                   "Layout 1 menuitem - 13007 0 40 90 20 1 B",
                                   "Layout 0 sprite CSMessageDlg 7 0 0 90 90 1",
                                   "Layout 1 sprite CSButton 5100 0 0 9 9 1 OK",
                                   # A page's id is its tab's, another for each photo opened.
                                   "Layout 0 sprite CSMainTabFrame 100 0 0 90 90 1",
                                   "Layout 1 sprite CSEditPage 1003 0 0 90 90 1",
                                   "Layout 2 sprite CSAdjustPage 2 0 0 9 90 1", "Layout 3 item - 4 0 0 9 9 1"])
        self.assertEqual([layout.name(e) for e in layout.entries],
                         ["sprite CSMenu 100", "CSMenu 100/menuitem - 0 E", "CSMenu 100/menuitem - 0 F",
                          "CSMenu 100/menuitem - 13007", "sprite CSMessageDlg 7",
                          "CSMessageDlg 7/sprite CSButton 5100", "sprite CSMainTabFrame 100",
                          "CSMainTabFrame 100/sprite CSEditPage 1003",
                          "CSMainTabFrame 100/CSEditPage/sprite CSAdjustPage 2",
                          "CSMainTabFrame 100/CSEditPage/CSAdjustPage 2/item - 4"])

    def test_a_name_drawn_that_is_not_there_sends_nothing(self):
        driver = self.run_soak(7, order_seed=1, stale=False, steps=0)
        both = soak.sess.Layout(["Layout window 0 0 1.0", "Layout 0 sprite CSButton 1 0 0 10 10 1",
                                 "Layout 0 sprite CSButton 2 20 0 10 10 1"])
        second = soak.sess.Layout(["Layout window 0 0 1.0", "Layout 0 sprite CSButton 2 20 0 10 10 1"])

        class Draw:
            def __init__(self, at):
                self.at = at

            def random(self):
                return self.at

        cases = [
            # the layout, where the draw falls (0..1 of the weights): the button clicked
            (both, 0.1, 1),
            (both, 0.9, 2),
            # The first button seen before and gone now: its share of the draw sends nothing.
            (second, 0.1, None),
            (second, 0.99, 2),
        ]
        for layout, at, clicked in cases:
            with self.subTest(entries=len(layout.entries), at=at):
                e = driver.pick(Draw(at), layout, [e for e in layout.entries], "button")
                self.assertEqual(e.id if e else None, clicked)


    def test_a_row_or_a_pages_button_that_opens_an_unreached_dialog_weighs_more_until_it_is_reached(self):
        driver = self.run_soak(7, order_seed=1, stale=False, steps=0)
        search = "CSMainTabFrame 100/CSAlbumPage/CSFolderFrame 3/CSSearchPage 2/CPanelSprite 1/item - %d"
        cases = [
            # the entry's name, the dialog it opens, its weight while that is unreached
            ("CSMenu 100/menuitem - %d" % command_ids("CHDRDialog")[0], "CHDRDialog",
             soak.NEW_DIALOG_ROW),
            ("CSMenu 100/menuitem - %d" % command_ids("CChangeBaseDlg")[0], "CChangeBaseDlg",
             soak.NEW_DIALOG_ROW),
            (search % command_ids("CAddCatalogDlg")[0], "CAddCatalogDlg", soak.NEW_DIALOG_WAY),
            # A page's own button, and the main window's menu row, whose handlers call another.
            ("CSMainTabFrame 100/CBlueMaskPage 7/CBlueMaskParamPage 2/sprite CSButton %d" %
             command_ids("CBatchChromakeyDlg")[0], "CBatchChromakeyDlg", soak.NEW_DIALOG_WAY),
            ("CSMenu 100/menuitem - %d" % command_ids("CSettingsDlg")[0], "CSettingsDlg", soak.NEW_DIALOG_ROW),
            # A tool's cell, and an item of its options panel in the view, whatever the item's id.
            ("CSMainTabFrame 100/CSEditPage/CSVerticalFrames 3/CSToolPage 1/CPanelSprite 1/item - %d" %
             tool_ids("CLockRatioDlg")[0], "CLockRatioDlg", soak.NEW_DIALOG_WAY),
            ("CSMainTabFrame 100/CSEditPage/CSEditView 1/CPanelSprite %d/item - 30002" %
             (soak.TOOL_PANEL_BASE + tool_ids("CPicDemoDlg")[0]), "CPicDemoDlg", soak.NEW_DIALOG_WAY),
            # The same id on another page's panel says nothing of it.
            ("CSMainTabFrame 100/CSEditPage/CSEditView 1/item - %d" % command_ids("CAddCatalogDlg")[0],
             "CAddCatalogDlg", 0.0),
        ]
        for name, cls, weight in cases:
            with self.subTest(name=name):
                driver.visits.clear()
                self.assertEqual(driver.opens_new_dialog(name), weight)
                driver.visits["dialog " + cls] = 1
                self.assertEqual(driver.opens_new_dialog(name), 0.0)
        # A box reached still weighs while one that opens on what it leaves is not.
        resize = [i for i, c in soak.places.edit_dialog_commands().items() if c == "CImageSizeDlg"]
        row = "CSMenu 100/menuitem - %d" % resize[0]
        driver.visits.clear()
        driver.visits["dialog CImageSizeDlg"] = 1
        self.assertEqual(driver.opens_new_dialog(row), soak.NEW_DIALOG_ROW)
        driver.visits["dialog CAskImageSizeTypeDlg"] = 1
        self.assertEqual(driver.opens_new_dialog(row), 0.0)


    def test_a_chosen_tools_panel_is_its_own_draw_of_its_enabled_items(self):
        driver = self.run_soak(7, order_seed=1, stale=False, steps=0)
        view = ["Layout window 0 0 1.0", "Layout 0 sprite CSEditView 1 0 0 900 900 1",
                "Layout 1 sprite CPanelSprite 1 0 0 90 20 1", "Layout 2 item - 11 0 0 20 20 1"]
        cases = [
            # the view's panels beside its own, the panel and the items drawn there
            ([], (0, [])),
            (["Layout 1 sprite CPanelSprite 30008 0 30 90 20 1", "Layout 2 item - 30001 0 30 20 20 1",
              "Layout 2 item - 30002 20 30 20 20 0"], (30008, [30001])),
        ]
        for lines, (panel, items) in cases:
            with self.subTest(panels=len(lines)):
                at, found = driver.tool_panel(soak.sess.Layout(view + lines), 0)
                self.assertEqual((at, [e.id for e in found]), (panel, items))


class RoadProgram(ScriptedProgram):
    """A program that goes from state to state as its roads say: per state, the boxes and
    buttons it shows; per state and id clicked (a picture's is -1), the state it goes to."""

    def __init__(self, clock, shows, roads, state):
        super().__init__(clock, order_seed=1, stale=False)
        self.shows, self.roads, self.state = shows, roads, state
        self.clicked = []

    def tree(self, state):
        def sprite(cls, id, rect, children=()):
            return ("sprite", cls, id, rect, list(children), [])

        def buttons(ids, x, y, cls="CSButton"):
            return [sprite(cls, i, (x + 40 * n, y, 30, 30)) for n, i in enumerate(ids)]

        shows = self.shows[state]
        page = shows["page"]
        if page == "edit":
            frames = [sprite("CSHistoryPage", 4, (1380, 500, 200, 200),
                             [("sprite", "CPanelSprite", 2, (1380, 500, 30, 200), [],
                               [("item", "-", choices.HISTORY_BATCH, (1380, 560, 30, 30))])])]
            inside = [sprite("CSEditView", 1, (200, 74, 1000, 900)),
                      sprite("CSVerticalFrames", 3, (1380, 74, 220, 900), frames)]
            main = sprite("CSEditPage", 1001, (0, 74, 1600, 920), inside)
        elif page == "album":
            photos = [("row", "-", n, (400 + 110 * n, 200, 100, 100)) for n in range(3)]
            toolbar = [("item", "-", choices.ALBUM_WIZARD, (400, 80, 40, 40))]
            main = sprite("CSAlbumPage", 1000, (0, 74, 1600, 920), [
                ("sprite", "CSAlbumPhotoList", 3, (400, 200, 1000, 700), [], photos),
                ("sprite", "CPanelSprite", choices.ALBUM_TOOLBAR, (400, 80, 1000, 40), [], toolbar),
                sprite("CSFolderPage", 2, (0, 80, 380, 800), buttons([choices.FOLDER_FAVOURITES], 10, 90))])
        else:
            view = ("sprite", "CMaskView", 1, (200, 74, 1000, 900), [], [("picture", "-", 0, (300, 200, 400, 300))])
            main = sprite("CBlueMaskPage", 1002, (0, 74, 1600, 920), [
                view, sprite("CBlueMaskParamPage", 2, (1300, 80, 280, 400), buttons(shows.get("keys", ()), 1310, 90))])
        tops = [("sprite", "CSMainTabFrame", 100, (0, 40, 1600, 960), [main], [])]
        if "box" in shows:
            tops.append(sprite(shows["box"], 7, (600, 400, 300, 200), buttons(shows.get("buttons", ()), 620, 550)))
        if "menu" in shows:
            tops.append(("sprite", "CSMenu", 100, (10, 130, 200, 100), [],
                         [("menuitem", "-", i, (10, 130 + 30 * n, 200, 25)) for n, i in enumerate(shows["menu"])]))
        return tops

    def lines_of(self, state):
        out = super().lines_of(state)
        # Off where this state says so: the history's batch before a step can be automated.
        off = self.shows[state].get("off", ())
        return [line[:-1] + "0" if line.split(" ")[4] in off and line.endswith(" 1") else line for line in out]

    def xdotool(self, *args, timeout=30):
        self.commands.append(args)
        if "mousemove" in args:
            at = args.index("mousemove")
            self.pointer = args[at + 2], args[at + 3]
        if "click" in args:
            x, y = self.pointer
            layout = soak.sess.Layout(self.lines_of(self.state))
            hit = [e for e in layout.entries if e.enabled and e.kind != "sprite" or e.cls == "CSButton"]
            inside = [e for e in hit if e.kind == "picture" and e.x <= x < e.x + e.w and e.y <= y < e.y + e.h]
            ids = [e.id for e in hit if e.kind != "picture" and (e.x + e.w // 2, e.y + e.h // 2) == (x, y)]
            clicked = -1 if inside and not ids else ids[0] if ids else None
            # A right-click by its id and its button.
            way = (self.state, clicked) + ((3,) if args[-1] == 3 else ())
            self.clicked.append(way[1:] if len(way) > 2 else clicked)
            self.go(self.roads.get(way, self.state))
        return True


class ErrandTest(unittest.TestCase):
    """A dialog at the end of a short road is reached by its errand, which goes on only while
    the road does: it never clicks on through a state that did not come."""

    EDIT = {"page": "edit"}
    RESIZE = dict(EDIT, box="CImageSizeDlg", buttons=(soak.ID_CANCEL, choices.ID_OK))
    FOLDERS = {"page": "album"}
    KEY = {"page": "key", "keys": (choices.KEY_PICKER, 1010)}

    @classmethod
    def setUpClass(cls):
        cls.driver = soak.Soak(argparse.Namespace(seed=3, skip=[], verbose=False, hold=False, keep="/nowhere"))
        cls.driver.hang_limit, cls.driver.job_limit = 20, 120

    def run_errand(self, shows, roads, state, errand):
        clock = Clock()
        driver = self.driver
        with mock.patch.object(soak, "time", clock), mock.patch.object(choices, "time", clock):
            driver.s, driver.pointer = RoadProgram(clock, shows, roads, state), None
            layout = driver.layout()
            where, index = driver.context(layout)
            if errand == "resize":
                driver.batch_after_resize(layout, index)
            elif errand == "favourites":
                driver.manage_favourites(layout)
            elif errand == "photo":
                first = [e for e in layout.entries if e.kind == "row" and e.id == 0]
                driver.photo_errand(random.Random(3), layout, first)
            else:
                driver.batch_after_key(random.Random(3), layout, index)
        return driver.s

    def test_each_road_is_taken_to_its_end_and_left_where_it_stops(self):
        off = {"off": (str(choices.HISTORY_BATCH),)}
        asked = {"page": "edit", "box": "CAskImageSizeTypeDlg"}
        named = {"page": "album", "box": "CSStringDialog", "buttons": (soak.ID_CANCEL, choices.ID_OK)}
        menu = {"page": "album", "menu": (choices.FAVOURITES_MANAGE - 1, choices.FAVOURITES_MANAGE)}
        manager = {"page": "album", "box": "CFavManageDlg"}
        keyed = {"page": "key", "keys": (choices.KEY_PICKER, 1010, choices.KEY_BATCH)}
        batch = {"page": "key", "box": "CBatchChromakeyDlg"}
        fav, ok, hist = choices.FOLDER_FAVOURITES, choices.ID_OK, choices.HISTORY_BATCH
        picker, picture = choices.KEY_PICKER, -1
        cases = [
            # the resize OK'd, then the history's batch, which asks
            ("resize", "box", {"box": self.RESIZE, "edit": self.EDIT, "asked": asked},
             {("box", ok): "edit", ("edit", hist): "asked"}, [ok, hist], "asked"),
            # a resize that ends with nothing to automate: the batch is off and left alone
            ("resize", "box", {"box": self.RESIZE, "edit": dict(self.EDIT, **off)},
             {("box", ok): "edit"}, [ok], "edit"),
            # a box that stays (a size it refuses) is not clicked through
            ("resize", "box", {"box": self.RESIZE}, {}, [ok], "box"),
            # no favourite yet: named first, then the button's menu
            ("favourites", "folders", {"folders": self.FOLDERS, "named": named, "faved": self.FOLDERS, "menu": menu,
                                       "manager": manager},
             {("folders", fav): "named", ("named", ok): "faved", ("faved", fav): "menu", ("menu", 102): "manager"},
             [fav, ok, fav, 102], "manager"),
            # one already: its menu at once
            ("favourites", "faved", {"faved": self.FOLDERS, "menu": menu, "manager": manager},
             {("faved", fav): "menu", ("menu", 102): "manager"}, [fav, 102], "manager"),
            # a naming box twice is another box, not a way on
            ("favourites", "folders", {"folders": self.FOLDERS, "named": named, "faved": self.FOLDERS},
             {("folders", fav): "named", ("named", ok): "faved", ("faved", fav): "named"}, [fav, ok, fav], "named"),
            # the picker still up: a pick runs the key, then the batch
            ("key", "on", {"on": self.KEY, "keyed": keyed, "batch": batch},
             {("on", picture): "keyed", ("keyed", choices.KEY_BATCH): "batch"}, [picture, choices.KEY_BATCH], "batch"),
            # the picker put down by an earlier pick: taken up again first
            ("key", "off", {"off": self.KEY, "on": self.KEY, "keyed": keyed, "batch": batch},
             {("off", picker): "on", ("on", picture): "keyed", ("keyed", choices.KEY_BATCH): "batch"},
             [picture, picker, picture, choices.KEY_BATCH], "batch"),
            # a pick that never makes the batch ready: two tries, then left
            ("key", "on", {"on": self.KEY}, {}, [picture, picker, picture], "on"),
            # a photo selected, then its menu's row of the first box unreached
            ("photo", "album", {"album": self.FOLDERS, "menu": {"page": "album", "menu": choices.PHOTO_MENU_ROWS},
                                "box": {"page": "album", "box": "CRenameDlg"}},
             {("album", 0, 3): "menu", ("menu", choices.PHOTO_MENU_ROWS[0]): "box"},
             [0, (0, 3), choices.PHOTO_MENU_ROWS[0]], "box"),
            # the wizard once the menu's boxes were all reached
            ("photo", "album", {"album": self.FOLDERS, "box": {"page": "album", "box": "CMatWizardDlg"}},
             {("album", choices.ALBUM_WIZARD): "box"}, [0, choices.ALBUM_WIZARD], "box"),
        ]
        for errand, start, shows, roads, clicks, end in cases:
            reached = ["CRenameDlg", "CAddTagDlg", "CBatchPrintDlg"] if choices.ALBUM_WIZARD in clicks else []
            self.driver.logged = {"dialog " + c for c in reached}
            with self.subTest(errand=errand, start=start, clicks=clicks):
                program = self.run_errand(shows, roads, start, errand)
                self.assertEqual(program.clicked, clicks)
                self.assertEqual(program.state, end)


class PlaceListTest(unittest.TestCase):
    """The place list is read from the program's sources: a change of their shape that the
    readers miss would leave the soak blind to a page or steering to no dialog."""

    def test_every_page_and_edit_dialog_is_found_with_the_commands_that_open_it(self):
        dialogs = soak.places.dialog_classes()
        edit = soak.places.edit_dialog_classes()
        opened = set(soak.places.edit_dialog_commands().values())
        self.assertGreater(len(edit), 20)
        self.assertEqual(sorted(opened), edit)
        self.assertTrue(set(edit) <= set(dialogs))
        self.assertIn("CSMessageDlg", dialogs)
        self.assertFalse(set(dialogs) & soak.places.DIALOG_BASES)
        listed = soak.places.all_places()
        self.assertEqual(listed, sorted(listed))
        parents = soak.places.class_parents()
        for page, cls in soak.places.PAGES.items():
            with self.subTest(page=page):
                self.assertIn(page, listed)
                self.assertIn(cls, parents)

    def test_each_dialog_and_chooser_is_found_with_the_places_and_commands_that_open_it(self):
        ways = soak.places.dialog_ways()
        cases = [("C3DMergeDlg", "page album"), ("CAddCatalogDlg", "page search"), ("CFavManageDlg", "page folders"),
                 ("CColorPickerDlg", "dialog CCavasSizeDlg"), ("CJpgSaveDlg", "dialog CSaveDlg"),
                 ("CLockRatioDlg", "tool"), ("CSubmitTaskDlg", "page keep/drop"), ("CNewLayerDlg", "page layers"),
                 ("CBatchChromakeyDlg", "page chroma key"), ("CCurveDlg", "page edit"),
                 ("CGraphicBackDlg", "dialog CAfterMattingDlg"), ("CAskImageSizeTypeDlg", "dialog CImageSizeDlg")]
        for cls, place in cases:
            with self.subTest(dialog=cls):
                self.assertIn(place, ways[cls])
                self.assertNotIn("dialog " + cls, ways[cls])
        # The dialogs other pages' rows and buttons open, each found behind its command.
        for cls in ("C3DMergeDlg", "CHDRDialog", "CBatchPrintDlg", "CFavManageDlg", "CAddCatalogDlg", "CChangeBaseDlg",
                    "CFilterBlendDlg", "CRenameDlg"):
            with self.subTest(command_of=cls):
                self.assertTrue(command_ids(cls))
        # The tools by their ids: the transform tool is a crop, and opens its ratio box too.
        self.assertEqual(len(tool_ids("CLockRatioDlg")), 2)
        self.assertEqual(len(tool_ids("CPicDemoDlg")), 1)
        choosers = soak.places.chooser_ways()
        for chooser, place in (("chooser colour", "dialog CColorPickerDlg"), ("chooser folder", "dialog CBatchDlg"),
                               ("chooser file save", "dialog CSaveDlg"), ("chooser print", "dialog CSinglePrintDlg")):
            with self.subTest(chooser=chooser):
                self.assertIn(place, choosers[chooser])
        # The boxes any code asks for, and the blend box every filter dialog opens, have no one way.
        self.assertEqual(sorted(d for d, w in ways.items() if not w),
                         ["CFilterBlendDlg", "CSMessageDlg", "CSStringDialog", "CSearchScopeDlg"])

    def test_each_file_chooser_is_told_by_the_title_the_program_gives_it(self):
        table = {}
        with open(os.path.join(soak.places.TOP, "Resources", "basic", "resource.txt"), encoding="utf-8") as f:
            for line in f:
                key, _, text = line.rstrip("\n").partition('"="')
                table[key.strip('"')] = text.rstrip('"')
        cases = [("save", "chooser file save"), ("save layer", "chooser file save"),
                 ("chooseStereo", "chooser file save"), ("chooseProject", "chooser file open"),
                 ("addimg", "chooser file open"), ("Addfile", "chooser file open"),
                 ("chooseBackground", "chooser file open"), ("chooseScheme", "chooser file open"),
                 ("SelectFolder", "chooser folder")]
        for key, place in cases:
            with self.subTest(title=table[key]):
                self.assertEqual(soak.places.chooser(table[key], "GtkFileChooserDialog"), place)


if __name__ == "__main__":
    unittest.main()
