"""The program's places a soak keeps count of, read from the program's own sources: its pages,
each dialog class (every box derived from CDialogSprite outside the tests), the toolkit's
choosers; the dialog classes the edit page's menu rows, tool cells and keys open (the table
EditDialogClasses, which the command reach test checks), with the commands that open them; the
dialogs the other pages' menu rows and buttons open, by their command ids; and the places whose
code opens each dialog and each chooser."""

import collections
import os
import re

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Each page by the sprite class that shows it.
PAGES = {
    "page album": "CSAlbumPage",
    "page chroma key": "CBlueMaskPage",
    "page edit": "CSEditPage",
    "page folders": "CSFolderPage",
    "page history": "CSHistoryPage",
    "page keep/drop": "CInOutMaskPage",
    "page layers": "CSLayerPage",
    "page preview": "CSAlbumPreview",
    "page saved selections": "CSMaskPage",
    "page search": "CSSearchPage",
}
CUT_OUT_PAGES = ("page chroma key", "page keep/drop")
CHOOSERS = ("chooser colour", "chooser file open", "chooser file save", "chooser folder", "chooser page setup",
            "chooser print")
# Bases that no box is made of: only their subclasses show.
DIALOG_BASES = {"CAlgorithmDialog", "CChannelCurveDlg", "CFilterDialog", "CClickDlg", "CColorSampleDlg", "CCompareDlg"}
# Boxes no row, cell, key or button opens: they show while long work runs.
LONG_WORK = {"CProgDlg"}
# Boxes that open on what another box left, reached through that box: a cut-out's hand-over on
# the after-cut-out box's answer, the batch from the history on a resize it recorded, the
# favourites' manager once a favourite was named.
LATER_WAYS = {"CChangeBaseDlg": "dialog CAfterMattingDlg", "CGraphicBackDlg": "dialog CAfterMattingDlg",
              "CAskImageSizeTypeDlg": "dialog CImageSizeDlg", "CFavManageDlg": "dialog CSStringDialog"}
# The places the code of a class that is neither a page nor a dialog runs from: the album's file
# commands, the picture views, the main window's (shown over the album first), and the files
# whose functions serve one page.
OWNER_PLACES = {
    "CPhotoFileOperations": "page album",
    "CSAlbumPhotoList": "page album",
    "CBrenvikApp": "page album",
    "CBrenvikDlg": "page album",
    "CSEditView": "page edit",
    "CMaskToolPage": "page keep/drop",
    "CBlueMaskParamPage": "page chroma key",
    "ExtractionHandOver.cpp": "page keep/drop",
    "MaskSmartEdge.cpp": "page keep/drop",
    "EditDialogs.cpp": "page edit",
}

_CLASS = re.compile(r"^class (C\w+)(?: final)? : public (C\w+)", re.M)
_METHOD = re.compile(r"^[\w:<>*& ]*?\b(C\w+)::~?\w+\(", re.M)
_INCLUDE = re.compile(r'^#include "(\w+\.h)"', re.M)
_EDIT_DIALOG = re.compile(r'^\s*\{"(C\w+)",', re.M)


def _sources(*folders, ending=".h"):
    for folder in folders:
        for root, dirs, files in os.walk(os.path.join(TOP, folder)):
            dirs[:] = [d for d in dirs if d != "tests"]
            for name in sorted(files):
                if name.endswith(ending):
                    yield os.path.join(root, name)


def class_parents():
    """Each class of the program's headers with the one it derives from first."""
    parents = {}
    for path in _sources("Lib", "Src"):
        with open(path, encoding="utf-8", errors="replace") as f:
            for cls, parent in _CLASS.findall(f.read()):
                parents[cls] = parent
    return parents


def dialog_classes():
    """Every class derived from CDialogSprite in the program's sources, bases left out."""
    parents = class_parents()

    def is_dialog(cls):
        seen = set()
        while cls in parents and cls not in seen:
            seen.add(cls)
            cls = parents[cls]
            if cls == "CDialogSprite":
                return True
        return False

    return sorted(c for c in parents if is_dialog(c) and c not in DIALOG_BASES)


def edit_dialog_classes():
    """The dialog classes the edit page's commands open."""
    with open(os.path.join(TOP, "Src", "Velmora", "EditDialogs.cpp"), encoding="utf-8") as f:
        return sorted(set(_EDIT_DIALOG.findall(f.read())))


def edit_dialog_commands():
    """The edit page's commands that open a dialog, each with the class it opens: from the
    command ids, the page's command table and the handlers it calls."""
    velmora = os.path.join(TOP, "Src", "Velmora")
    with open(os.path.join(velmora, "CommandIDs.h"), encoding="utf-8") as f:
        ids = {name: int(value) for name, value in re.findall(r"\b(k\w+) = (\d+)", f.read())}
    handlers = {}
    for name in sorted(os.listdir(velmora)):
        if name.startswith("SEditPage") and name.endswith(".cpp"):
            with open(os.path.join(velmora, name), encoding="utf-8") as f:
                text = f.read()
            # A handler of one line, or of several up to its closing brace.
            for handler, line, body in re.findall(r"^void CSEditPage::(On\w+)\([^)]*\) \{(?:([^\n]*)\}|\n(.*?)^\})$",
                                                  text, re.M | re.S):
                handlers[handler] = re.findall(r'"(C\w+)"', line + body)
    with open(os.path.join(velmora, "SEditPageCommands.cpp"), encoding="utf-8") as f:
        table = re.findall(r"\{cmd::(k\w+), \[[^\n]*?p\.(On\w+)\(", f.read())
    dialogs = set(edit_dialog_classes())
    return {ids[command]: cls for command, handler in table if command in ids
            for cls in handlers.get(handler, []) if cls in dialogs}


_FUNCTION = re.compile(r"^[\w:<>*&, ]*?\b(?:C\w+::)?(~?\w+)\([^;{]*?\)(?: const)?(?: override)? \{\n(.*?)^\}",
                       re.M | re.S)
# A function of one line, and a hook the main window sets to a lambda ("hooks.Settings = [this]
# { OnSettings(); };"), which a menu's handler calls by the hook's name.
_ONE_LINE = re.compile(r"^[\w:<>*&, ]*?\b(?:C\w+::)?(~?\w+)\([^;{\n]*?\)(?: const)?(?: override)? \{ ([^\n]*) \}$", re.M)
_HOOK = re.compile(r"^\s*hooks\.(\w+) = \[this\][^{\n]*\{ ([^\n]*) \};$", re.M)
# A command's handler: "case kId: Handler();" (through a pointer or member too, after a test on
# one line), "if (id == kId) Handler();", or a button's "if (... && pMes->wParam == kId) {
# Handler();".
_HANDLER = re.compile(r"(?:case (?:[\w:]*::)?(k\w+):|if \((?:[^()\n]*&& )?(?:id|pMes->wParam) == (k\w+)\))\s*(?:\{\s*)?"
                      r"(?:if \([^\n]*?\)\s*)?(?:[\w\[\]]+(?:->|\.))*(\w+)\(")


def command_dialogs():
    """Each command id of the program's menus and panels with the dialog classes its handler
    opens: a dialog it makes, or one that a function it calls by name makes. A handler whose name
    several functions share is left out, as its body is not known."""
    dialogs = set(dialog_classes())
    bodies, handlers, ids = collections.defaultdict(list), [], collections.defaultdict(set)
    for path in _sources("Src", ending=".cpp"):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name, body in _FUNCTION.findall(text) + _ONE_LINE.findall(text) + _HOOK.findall(text):
            bodies[name].append(body)
        handlers += [(a or b, handler) for a, b, handler in _HANDLER.findall(text)]
    for path in _sources("Src"):
        with open(path, encoding="utf-8", errors="replace") as f:
            for name, value in re.findall(r"\b(k\w+) = (\d+)", f.read()):
                ids[name].add(int(value))

    def opened(name, depth=2):
        if len(bodies.get(name, ())) != 1:
            return set()
        body = bodies[name][0]
        found = {c for c in re.findall(r"\b(C\w+) \w+;", body) if c in dialogs}
        for call in set(re.findall(r"(?<![.>\w])(\w+)\(", body)) if depth else ():
            if call != name:
                found |= opened(call, depth - 1)
        return found

    found = collections.defaultdict(set)
    for name, handler in handlers:
        for value in ids.get(name, ()):
            found[value] |= opened(handler)
    return {value: sorted(classes) for value, classes in found.items() if classes}


def _owner_place(owner):
    """The place a class's code runs from: its page, its dialog, the edit page for a tool, a
    cut-out page for a mask tool; None when unknown."""
    if owner in OWNER_PLACES:
        return OWNER_PLACES[owner]
    page = next((p for p, c in PAGES.items() if c == owner), None)
    if page:
        return page
    if owner.startswith("CMask"):
        return "page keep/drop"
    if owner.endswith("Tool"):
        return "tool"
    return None


def _dialogs_named(dialogs):
    """Each dialog class with the owner and place of each source file that opens it: a file
    that names the class or includes its header opens it from the class most of the file's
    functions belong to."""
    headers = {}
    for path in _sources("Src"):
        with open(path, encoding="utf-8", errors="replace") as f:
            for cls, _ in _CLASS.findall(f.read()):
                if cls in dialogs:
                    headers[cls] = os.path.basename(path)
    for name, text, owners, place in _placed_sources(dialogs):
        included = set(_INCLUDE.findall(text))
        owner = owners.most_common(1)[0][0] if owners else name
        for d in dialogs:
            own = headers.get(d) == name[:-4] + ".h"
            if d not in owners and not own and (headers.get(d) in included or re.search(r"\b%s\b" % d, text)):
                yield d, owner, place


def dialog_ways():
    """Each dialog class with the places whose code opens it ("page ...", "dialog ...", "tool"
    for the edit page's tools)."""
    dialogs = dialog_classes()
    ways = {d: set() for d in dialogs}
    for d, _, place in _dialogs_named(dialogs):
        ways[d].add(place)
    for d, place in LATER_WAYS.items():
        ways[d].add(place)
    return ways


def tool_dialogs():
    """Each of the edit page's tools by its id (its cell's id, and its options panel's less the
    panel base) with the dialogs its code opens, its bases' code too (the transform tool is a
    crop)."""
    velmora = os.path.join(TOP, "Src", "Velmora")
    with open(os.path.join(velmora, "ToolManagement.h"), encoding="utf-8") as f:
        members = dict((m, c) for c, m in re.findall(r"^\s*(C\w+Tool) (m_\w+);", f.read(), re.M))
    with open(os.path.join(velmora, "ToolManagement.cpp"), encoding="utf-8") as f:
        ids = {int(i): members[m] for m, i in re.findall(r"\{&(m_\w+), (\d+),", f.read()) if m in members}
    by_class = collections.defaultdict(set)
    for d, owner, _ in _dialogs_named(dialog_classes()):
        by_class[owner].add(d)
    parents = class_parents()

    def opened(cls):
        found, seen = set(), set()
        while cls and cls not in seen:
            seen.add(cls)
            found |= by_class.get(cls, set())
            cls = parents.get(cls)
        return found

    return {i: sorted(opened(cls)) for i, cls in sorted(ids.items())}


def _placed_sources(dialogs):
    """Each source file of the program whose place is known: its name, text, the classes its
    functions belong to (counted) and its place, that of the class most of them belong to."""
    for path in _sources("Src", ending=".cpp"):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        name = os.path.basename(path)
        owners = collections.Counter(_METHOD.findall(text))
        owner = owners.most_common(1)[0][0] if owners else name
        place = "dialog " + owner if owner in dialogs else _owner_place(owner)
        if place is not None:
            yield name, text, owners, place


# The calls that show each toolkit chooser.
_CHOOSER_CALLS = {"chooser colour": "ChooseColourFromUser(", "chooser file open": "ChooseFileFromUser(",
                  "chooser file save": "CFileChooserRequest::Save", "chooser folder": "ChooseFolderFromUser(",
                  "chooser page setup": "SetPrinter()", "chooser print": "m_PrintManage.OnPrint("}


def chooser_ways():
    """Each toolkit chooser with the places whose code shows it."""
    ways = {c: set() for c in CHOOSERS}
    for _, text, _, place in _placed_sources(set(dialog_classes())):
        for chooser_place, call in _CHOOSER_CALLS.items():
            if call in text:
                ways[chooser_place].add(place)
    return ways


def interface_dialogs():
    """The dialog classes a menu row, a tool cell, a key or a button opens: all but the boxes of
    long work."""
    return [c for c in dialog_classes() if c not in LONG_WORK]


def all_places():
    """Every place, sorted by name."""
    return sorted(list(PAGES) + ["dialog " + c for c in dialog_classes()] + list(CHOOSERS))


def chooser(title, role):
    """The chooser a toolkit window is, from its window role and title."""
    title = title.lower()
    if "Color" in role or "colour" in title or "color" in title:
        return "chooser colour"
    if "PageSetup" in role or "page setup" in title:
        return "chooser page setup"
    if "Print" in role or "print" in title:
        return "chooser print"
    if "folder" in title or "directory" in title:
        return "chooser folder"
    if "save" in title or "export" in title:
        return "chooser file save"
    return "chooser file open"
