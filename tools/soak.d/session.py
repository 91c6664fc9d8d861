"""One soak run's surroundings: a scratch folder with its own home and XDG folders, a private X
server with openbox, the program copied from a build folder with its log named in its string
table, the sanitizer options with their report files, and the layout the program writes to its
log on Ctrl+Shift+F12, read as Lib/RenderWindow/tests/support/LayoutLog.h reads it."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINDOW_CLASS = "velmora"
SCREEN = "1600x1000x24"
# How the sanitizers start a report.
REPORT_MARKS = ("runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                "ERROR: ThreadSanitizer", "ERROR: UndefinedBehaviorSanitizer")


class Entry:
    __slots__ = ("depth", "kind", "cls", "id", "x", "y", "w", "h", "enabled", "text", "parent", "index")

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def describe(self):
        text = (" '" + self.text + "'") if self.text and self.kind != "picture" else ""
        return "%s %s %d%s" % (self.kind, self.cls, self.id, text)


class Layout:
    """The window's layout: the canvas's place on the screen and its entries, each with the
    index of the sprite it belongs to."""

    def __init__(self, lines):
        # frame_age: milliseconds since the render thread last passed a frame (-1: none yet);
        # ring, runs: the busy ring shown, the algorithm thread's runs going; still: milliseconds
        # since that work last moved (-1: none going).
        self.origin, self.scale, self.frame_age, self.entries = (0, 0), 1.0, -1, []
        self.ring, self.runs, self.still = False, 0, -1
        stack = []
        for line in lines:
            rest = line[len("Layout "):]
            if rest.startswith("window "):
                fields = rest.split()
                x, y, scale = fields[1:4]
                self.origin, self.scale = (int(x), int(y)), float(scale)
                self.frame_age = int(fields[4]) if len(fields) > 4 else -1
                if len(fields) > 7:
                    self.ring, self.runs, self.still = fields[5] == "1", int(fields[6]), int(fields[7])
                continue
            fields = rest.split(" ", 9)
            if len(fields) < 9:
                continue
            e = Entry()
            e.depth, e.kind, e.cls, e.id = int(fields[0]), fields[1], fields[2], int(fields[3])
            e.x, e.y, e.w, e.h = (int(v) for v in fields[4:8])
            e.enabled = fields[8] != "0"
            e.text = fields[9] if len(fields) > 9 else ""
            del stack[e.depth:]
            e.parent = stack[-1] if e.depth > 0 and stack else -1
            e.index = len(self.entries)
            self.entries.append(e)
            if e.kind == "sprite":
                stack.append(len(self.entries) - 1)

    def screen(self, point):
        return (self.origin[0] + int(point[0] * self.scale), self.origin[1] + int(point[1] * self.scale))

    def inside(self, index, ancestor):
        at = self.entries[index].parent
        while at >= 0:
            if at == ancestor:
                return True
            at = self.entries[at].parent
        return False

    def find(self, kind, cls="", id=0, within=-1):
        for i, e in enumerate(self.entries):
            if e.kind == kind and (not cls or e.cls == cls) and (not id or e.id == id) and \
                    (within < 0 or self.inside(i, within)):
                return i
        return -1

    def under(self, index):
        """The entries inside the entry at index, with their indices."""
        return [(i, e) for i, e in enumerate(self.entries) if self.inside(i, index)]

    def tops(self):
        """The top-level sprites, bottom first as they are drawn."""
        return [i for i, e in enumerate(self.entries) if e.depth == 0]

    def name(self, e):
        """An entry's name that stays while it is there, whatever else the layout holds: the
        classes and ids of the sprites it lies in (a page of the main frame its class alone),
        its kind and id (a list's row is its item's index, a tab its page's, a submenu's row its
        key letter too)."""
        parts = ["%s %s %d" % (e.kind, e.cls, e.id)]
        # A menu's rows that open submenus all have id 0: their key letters tell them apart.
        if e.kind == "menuitem" and e.id == 0:
            parts[0] += " " + e.text
        at = e.parent
        while at >= 0:
            sprite, at = self.entries[at], self.entries[at].parent
            # A page of the main frame by its class alone: its id is its tab's, new for each
            # photo or cut-out opened, and the names of one page's entries would not be those
            # of the next one's.
            main = at >= 0 and self.entries[at].cls == "CSMainTabFrame"
            parts.append(sprite.cls if main else "%s %d" % (sprite.cls, sprite.id))
        return "/".join(reversed(parts))

    def signature(self):
        return tuple((e.kind, e.cls, e.id, e.x, e.y, e.w, e.h, e.enabled) for e in self.entries)

    @staticmethod
    def picture_point(picture, px, py):
        """A point of the picture a "picture" entry shows (px, py in 0..1 of the shown part)."""
        return picture.x + int(px * picture.w), picture.y + int(py * picture.h)


class LogTail:
    """The log's complete lines written since the last call, without time stamps."""

    def __init__(self, path):
        self.path, self.offset = path, 0

    def next(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        end = data.rfind(b"\n")
        if end < 0:
            return []
        self.offset += end + 1
        lines = []
        for raw in data[:end].split(b"\n"):
            line = raw.decode("utf-8", "replace").rstrip("\r")
            space = line.find(" ")
            lines.append(line[space + 1:] if space >= 0 else line)
        return lines


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY = 1 << 19
_SUBSTRUCTURE_REDIRECT = 1 << 20


# A window gone before its ping is no error that ends the driver (Xlib's own handler exits).
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


def _xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER.__class__]
    lib.XSetErrorHandler(_ERROR_HANDLER)
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    lib.XPending.argtypes = [ctypes.c_void_p]
    lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


def ping(display, window, limit):
    """Whether the toolkit's main loop answers the window manager's ping (_NET_WM_PING) to
    window within limit s: GDK answers it from its event source, whatever modal loop runs and
    whichever of its windows has the keyboard, so a program that does not is stuck."""
    x = _xlib()
    dpy = x.XOpenDisplay((":%d" % display).encode())
    if not dpy:
        return False
    try:
        root = x.XDefaultRootWindow(dpy)
        protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ping_atom = x.XInternAtom(dpy, b"_NET_WM_PING", 0)
        # The answer comes back to the root window, to those that listen to its children.
        x.XSelectInput(dpy, root, _SUBSTRUCTURE_NOTIFY)
        stamp = int(time.monotonic() * 1000) & 0x7fffffff
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = protocols
        event.xclient.format = 32
        for i, value in enumerate((ping_atom, stamp, window, 0, 0)):
            event.xclient.data[i] = value
        x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x.XSync(dpy, 0)
        end = time.time() + limit
        answer = _Event()
        while time.time() < end:
            while x.XPending(dpy):
                x.XNextEvent(dpy, ctypes.byref(answer))
                c = answer.xclient
                if answer.type == _CLIENT_MESSAGE and c.message_type == protocols and c.data[0] == ping_atom and \
                        c.data[1] == stamp and c.data[2] == window:
                    return True
            time.sleep(0.05)
        return False
    finally:
        x.XCloseDisplay(dpy)


def sanitizer_of(build):
    """The sanitizer a build folder was configured with ("address", "thread" or "")."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("VELMORA_SANITIZE:"):
                    return line.strip().split("=", 1)[1]
    except FileNotFoundError:
        pass
    return ""


class Session:
    def __init__(self, build, keep_scratch=False, fast_unwind=False):
        self.build = build
        self.fast_unwind = fast_unwind
        self.sanitizer = sanitizer_of(build)
        self.root = tempfile.mkdtemp(prefix="velmora-soak-")
        self.keep_scratch = keep_scratch
        self.procs = []
        self.program = None
        self.display = None
        self.main_window = None
        self.runs = 0
        for sub in ("home", "config", "cache", "data", "etc", "run", "wm", "san", "stub", "out"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.home = os.path.join(self.root, "home")
        self.pictures = os.path.join(self.home, "Pictures")
        self.out = os.path.join(self.root, "out")
        self.san = os.path.join(self.root, "san")
        self.log = os.path.join(self.root, "velmora.log")
        with open(os.path.join(self.root, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Pictures"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n'
                    'XDG_DESKTOP_DIR="$HOME/Desktop"\n')
        os.makedirs(os.path.join(self.home, "Documents"), exist_ok=True)
        os.makedirs(os.path.join(self.home, "Desktop"), exist_ok=True)
        # Help opens the manual with the desktop's opener: here one that only notes it.
        stub = os.path.join(self.root, "stub", "xdg-open")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\n' % os.path.join(self.root, "xdg-open.txt"))
        os.chmod(stub, 0o755)
        self.copy_program()

    # ---- Folders and environment

    def copy_program(self):
        """The build's program folder, its string table naming the run's log; the program
        itself linked rather than copied when the file system allows."""
        source = os.path.join(self.build, "bin")
        target = os.path.join(self.root, "program")

        def link_or_copy(src, dst):
            if os.path.basename(src) == WINDOW_CLASS:
                try:
                    os.link(os.path.realpath(src), dst)
                    return dst
                except OSError:
                    pass
            return shutil.copy2(src, dst)

        shutil.copytree(source, target, copy_function=link_or_copy, symlinks=False)
        resource = os.path.join(target, "basic", "resource.txt")
        # A copy of its own, never the build's through a link.
        shutil.copyfile(os.path.join(source, "basic", "resource.txt"), resource + ".new")
        os.replace(resource + ".new", resource)
        with open(resource, "a") as f:
            f.write('\n"logpath"="%s"\n' % self.log)
        self.program_dir = target

    def string(self, key):
        """A text of the program's string table."""
        start = '"%s"="' % key
        with open(os.path.join(self.program_dir, "basic", "resource.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\r\n")
                if line.startswith(start) and line.endswith('"'):
                    return line[len(start):-1]
        return ""

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "ASAN", "LSAN", "UBSAN",
                                                                         "TSAN", "WAYLAND"))}
        env.update({
            "DISPLAY": ":%d" % self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CONFIG_DIRS": os.path.join(self.root, "etc") + ":/etc/xdg",
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "PATH": os.path.join(self.root, "stub") + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            # No session bus and no accessibility bus: nothing of the user's desktop is reached.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "run", "no-bus"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            # The file chooser keeps its settings in memory rather than asking a dconf without
            # a bus on every close.
            "GSETTINGS_BACKEND": "memory",
            "GTK_A11Y": "none",
        })
        return env

    def program_env(self):
        env = self.env()
        report = os.path.join(self.san, "report")
        supp = os.path.join(TOP, "tools", "sanitizers")
        # The options of tools/dev, each report halting the program and written where the
        # driver reads it; an abort (the watchdog's) prints the stack too. Each allocation's
        # whole stack unless asked: the fast unwinder stops at the first frame of a library
        # built without frame pointers, so that a leak of the toolkit's (its file chooser drops
        # names it made) shows only malloc and g_malloc, which no suppression can tell from one
        # of ours.
        env["ASAN_OPTIONS"] = ("detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
                               "halt_on_error=1:handle_abort=1:%slog_path=%s" %
                               ("" if self.fast_unwind else "fast_unwind_on_malloc=0:", report))
        env["LSAN_OPTIONS"] = "suppressions=%s/lsan.supp:print_suppressions=0" % supp
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:log_path=" + report
        env["TSAN_OPTIONS"] = ("halt_on_error=1:second_deadlock_stack=1:handle_abort=1:suppressions=%s:"
                               "log_path=%s" % (os.path.join(supp, "tsan.supp"), report))
        return env

    # ---- The X server and the window manager

    def start_display(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp",
                                 "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.root, "xvfb.txt"), "w"))
        os.close(write)
        self.procs.append(xvfb)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = int(number)
        wm_env = self.env()
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            wm_env[name] = os.path.join(self.root, "wm")
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=wm_env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        end = time.time() + 20
        while time.time() < end:
            out = self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
            if "window id" in out:
                return
            time.sleep(0.2)
        raise RuntimeError("openbox did not start on :%d" % self.display)

    def tool(self, args, timeout=30):
        """Runs an X tool on the run's display; its output ("" when it failed)."""
        try:
            done = subprocess.run(args, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""

    def xdotool(self, *args, timeout=30):
        try:
            done = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            return False
        return done.returncode == 0

    # ---- The program

    def start_program(self, photo):
        """Started on photo as `tools/dev start` starts it; true once its tools are made (a
        photo's page then says it is ready, a project's does not) and its window has the
        keyboard."""
        self.runs += 1
        # The program removes its log as it starts: the last run's kept under its number, and
        # the tail read from the new file's start, never from an offset into the old one.
        if os.path.exists(self.log):
            os.replace(self.log, os.path.join(self.root, "velmora-%d.log" % (self.runs - 1)))
        self.tail = LogTail(self.log)
        out = open(os.path.join(self.root, "program-%d.txt" % self.runs), "w")
        self.program = subprocess.Popen([os.path.join(self.program_dir, WINDOW_CLASS), "-o", photo],
                                        env=self.program_env(), cwd=self.home, stdout=out, stderr=subprocess.STDOUT)
        self.lines = []
        end = time.time() + 180
        while time.time() < end and self.running() and "Tools Init OK" not in self.lines:
            self.read_log()
            time.sleep(0.2)
        if "Tools Init OK" not in self.lines:
            return False
        self.main_window = None
        end = time.time() + 30
        while time.time() < end and self.running() and not self.main_window:
            windows = self.windows()
            if windows:
                self.main_window = windows[0]
            else:
                time.sleep(0.2)
        return bool(self.main_window) and self.activate()

    def activate(self):
        return self.xdotool("windowactivate", "--sync", self.main_window, timeout=10) or \
            self.xdotool("windowfocus", "--sync", self.main_window, timeout=10)

    def running(self):
        return self.program is not None and self.program.poll() is None

    def windows(self):
        """The program's visible windows, the main window first once it is known."""
        listed = self.tool(["xdotool", "search", "--onlyvisible", "--class", WINDOW_CLASS], timeout=10).split()
        if self.main_window in listed:
            listed.remove(self.main_window)
            listed.insert(0, self.main_window)
        return listed

    def dialog_window(self, windows):
        """Among the program's windows beside its main one, the toolkit's dialog: not a popup
        of it (a completion list), which sets override-redirect."""
        for window in reversed(windows[1:]):
            if "Override Redirect State: no" in self.tool(["xwininfo", "-id", window], timeout=10):
                return window
        return windows[-1]

    def read_log(self):
        new = self.tail.next()
        self.lines.extend(new)
        return new

    def ask_layout(self, limit):
        """The layout written after Ctrl+Shift+F12; None when it did not come within limit s,
        or once a window of the toolkit's own is up (modal: the main window takes no key until
        it ends)."""
        self.read_log()
        before = len(self.lines)
        if not self.xdotool("key", "--clearmodifiers", "ctrl+shift+F12", timeout=limit):
            return None
        end = time.time() + limit
        look = time.time() + 1
        while time.time() < end:
            self.read_log()
            if time.time() >= look:
                if len(self.windows()) > 1:
                    return None
                look = time.time() + 1
            if len(self.lines) > before and self.lines[-1] == "Layout end":
                chunk = self.lines[before:]
                start = max(i for i, l in enumerate(chunk) if l.startswith("Layout window "))
                return Layout([l for l in chunk[start:] if l.startswith("Layout ")])
            if not self.running():
                return None
            time.sleep(0.05)
        return None

    def reports(self):
        """The sanitizer reports written so far: (file, text). UBSan beside ASan writes to the
        program's output whatever its log_path says, so that is read too."""
        found = []
        for name in sorted(os.listdir(self.san)):
            path = os.path.join(self.san, name)
            with open(path, errors="replace") as f:
                text = f.read()
            if text.strip():
                found.append((path, text))
        for n in range(1, self.runs + 1):
            path = os.path.join(self.root, "program-%d.txt" % n)
            with open(path, errors="replace") as f:
                lines = f.read().splitlines()
            for i, line in enumerate(lines):
                if any(mark in line for mark in REPORT_MARKS):
                    found.append((path, "\n".join(lines[i:i + 60]) + "\n"))
                    break
        return found

    def stop_program(self, wait=30):
        if not self.program:
            return None
        if self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(wait)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        code = self.program.returncode
        self.program = None
        return code

    def cpu_seconds(self):
        """The processor time the program's threads have taken."""
        try:
            with open("/proc/%d/stat" % self.program.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, AttributeError):
            return 0.0
        # utime and stime, the 14th and 15th fields, counted from the state (the 3rd).
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def ping(self, window, limit):
        """Whether the program's main loop answers the window manager's ping to its window."""
        return self.running() and ping(self.display, int(window), limit)

    def backtrace(self):
        """Every thread's stack of the running program, through gdb."""
        if not self.running():
            return ""
        try:
            done = subprocess.run(["gdb", "-p", str(self.program.pid), "-batch", "-nx", "-ex", "set pagination off",
                                   "-ex", "thread apply all bt"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=120)
            return done.stdout.decode("utf-8", "replace")
        except (subprocess.TimeoutExpired, FileNotFoundError):
            return ""

    def window_role(self, window):
        out = self.tool(["xprop", "-id", str(window), "WM_WINDOW_ROLE"], timeout=10)
        return out.split("=", 1)[1].strip().strip('"') if "=" in out else ""

    def screenshot(self, path):
        self.tool(["import", "-window", "root", path], timeout=30)

    def close(self):
        self.stop_program(wait=10)
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if not self.keep_scratch:
            shutil.rmtree(self.root, ignore_errors=True)
