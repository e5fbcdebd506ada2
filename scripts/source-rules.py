#!/usr/bin/env python3
"""Rules of the project's C++ code that a compiler does not check.

  scripts/source-rules.py              checks every file git tracks
  scripts/source-rules.py --baseline   prints the baseline lines today's files would need

  - No bare error numbers: the code an Error is made with, compared with or translated to is a
    named code of its domain's enum (DeviceErrors.h, FileErrors.h, ...), never a literal number;
    a comment names the code too ("fails with kDeviceErrorNoLink", not "fails with error 701").
  - One error shape: a call that can fail takes an `Error*` out-parameter; no function reports a
    failure by returning std::optional<Error> or Expected<T> (docs/adding-a-module.md, "Errors").
  - No new std::any results: a value handed back as std::any tells neither the reader nor the
    compiler what it holds.
  - Tests wait on events, never on a time: no sleep, no fixed-time wait (QTest::qWait) and no
    timer that runs a test's steps or ends its wait after a fixed time, in test code (the files
    of a tests/ folder).
  - One way to end a dialog: the interface's dialogs, sheets and modal windows end through
    endDialog(widget, code) (client/Util/WidgetHelpers.h), never by calling done(), accept() or
    reject() on a dialog, connecting to QDialog's slots, or posting the close notification of
    a modal window themselves.
  - No question waits for its answer: the interface's alerts, modal windows and sheets go through
    the dialog runner's ask, open and beginSheet (client/Util/DialogRunner.h), which return at
    once and hand the answer to a callback that runs only while the page that asked lives, and
    close the question when that page goes. No code of the interface runs an event loop of its
    own (exec() of any object, also named through its class as dialog->QDialog::exec(), Qt's
    static QMenu::exec(actions, pos), QEventLoop, processEvents, the blocking QMessageBox and
    QFileDialog functions):
    a page can be destroyed inside such a loop while its code waits below it.
  - One way to fill a text's places: fillPlaceholders(format, arguments) or fillText(key,
    arguments) (client/Util/Texts.h), never a "%@" replaced by hand or another filling function.
  - One same-origin check: isSameOrigin(address, other) (core/Shared/Query/WebOrigin.h), never
    two addresses' hosts compared by hand (which forgets the scheme or the default port).
  - One way to title a wizard's page with its step: stepTitle (client/UI/Shared/WizardDelegate.h),
    never the "StepTitleFormat" text filled by hand.
  - One way to open a page or a window of the interface: through its door (doors::open with the
    door's arguments struct, client/UI/Shared/Doors/), never by its name through
    PageFactory::createPage or createWindow, and no page reads its arguments from the map by name
    (arguments.value(...)): the page factory (client/UI/Shared/PageFactory.*) alone turns a door's
    arguments into the map its stand-ins carry. Test code may open pages by name.
  - One place forgets a removed device: the service's deleteDevice (DeviceActions::deleteDevice)
    drops its record, its folder and its sign-in tokens; the interface asks for it and deletes
    no token of the device itself.
  - One way back to the dashboard: NavigationController::popToHome (client/UI/Shared/
    NavigationController.h), or kDashboardPageKind among the kinds of a priority pop; never a
    pop to the dashboard's class or its kind's name alone, nor to a page found by its name.
  - One way for a page or window to listen to the service: a ListenerRegistration member
    (client/UI/Util/ListenerRegistration.h) started on show and stopped on hide, which ends
    itself with its owner; never registerListener/unregisterListener paired by hand.
  - One feature reads another's results through types: a window's outcome through its interface
    (StoreSignInSheet, DeviceFoundWindow, ...), a page's action through a call the floor declares;
    never a property read by its name (property("..."), indexOfProperty("..."),
    dynamicPropertyNames().contains("...")) that its own unit does not set, a method called,
    looked up or connected by its name (QMetaObject::invokeMethod(object, "name"),
    indexOfMethod/Slot/Signal("name()"), SIGNAL(name()) and SLOT(name())) that another unit
    declares or none does, a class asked for by its name (inherits("..."), a className() compared
    with one, either side first) that another unit makes or none does, or a child found by an
    object name (findChild<T*>("name"), an objectName() compared with one) that another unit gives.
    A name the reader's own unit owns (sets, declares, gives) and another unit uses too is found
    where that other unit uses it: its setProperty, its declaration, its setObjectName. A name
    counts in any of Qt's forms ("x", u"x"_s, "x"_L1, QString("x"), ...) and kept in a constant as
    the name it holds. The units are the feature folders of client/UI (scripts/layers.txt), the
    floor and the shell.
  - Named metrics: a title's level is one of title_level and a column's margins one of
    margin_set (client/Util/UIConstants.h), never a number written into setBoldFont,
    pageLabel, pageTitle or PageFrame::title, nor a named set's numbers written out.
  - Bench and fuzz folders, the project's own, are named lower case with words joined by "-"
    (docs/adding-a-module.md, "The folder").
  - The demo's scripts wait for a program's first line (first_line) in its standard output
    alone, a file.out with the program's errors in file.log: a log line written to a file of
    both would come before the program's word that it is ready. That file, and a log file whose
    line another part of the demo waits for, is emptied before its program starts.
  - Files are written whole or not at all, through the one helper (platform/WholeFile.h): no
    QSaveFile (on Qt 6.4 its commit() can report success after a failed write on a full disk and
    leave an empty file), no write to a temporary name renamed by hand, no file opened to be
    truncated and written in place. A rename that moves a finished file or folder, and writes no
    bytes, stands in the baseline with its reason. The libraries without Qt (external/,
    map-image-library/), tests, tools, bench and fuzz code are not held to it.
  - A device's files are reached from its volume's root: the operation and device code (the
    operations, hunting devices and SD cards of the service, the installs that write devices:
    software, maps, language packs, universal maps, and DeviceLib) makes no file call by path
    (QFile, QDir's mkpath, mkdir, rmdir and removeRecursively, ::rename, ::open, sqlite3_open,
    std::filesystem) outside DeviceLib/DeviceIO, where the volume's root (VolumeFiles.h) and the
    copies that pass whole between it and the computer (VolumeCopies.h) live. A file of the
    computer goes through the computer's helpers (UtilLib/SafeMethods.h, platform/WholeFile.h,
    platform/PropertyList.h); a call that must open a computer's file by path itself (a library
    that opens files by path: SQLite) stands in scripts/device-files-allowed.txt, by its file
    and function, with the number of such calls and its reason. Test code is not held to it.
  The files that still break a rule are counted in scripts/source-baseline.txt; a file may go
  below its count, never above it.

Each finding is one line, "file:line: what is wrong", and the line after it says how to fix it.
The exit status is 1 when there is a finding.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

# The top of the tree; OSTREL_SOURCE_ROOT points the checks at another one (their own tests).
ROOT = os.environ.get("OSTREL_SOURCE_ROOT") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASELINE_FILE = "scripts/source-baseline.txt"
CODE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
# The FIT codec, the legacy libraries and the map image library keep their own error numbering
# (FIT_ constants, the legacy error classes, IMG_Exception): they make no Error values.
OWN_NUMBERING = ("fit/", "external/", "map-image-library/")

NUMBER = r"-?(?:0x[0-9a-fA-F]+|[0-9]+)"
# An Error made with a literal code: Error(domain, 4), Error::errorWithDomain(domain, 4, text),
# error.is(domain, 4), Error::posix(2).
MADE_WITH_NUMBER = re.compile(r"\b(?:Error|errorWithDomain|is)\s*\((?:[^;()]|\([^;()]*\))*?,\s*(" + NUMBER + r")\s*[,)]"
                              r"|\bError::posix\(\s*(" + NUMBER + r")\s*[,)]")
# A code compared with a literal: error.code() == 4, err->code() != 0.
CODE_COMPARED = re.compile(r"\bcode\(\)\s*(?:==|!=|<=|>=|<|>)\s*(" + NUMBER + r")\b")
# A variable that holds an error's code: `qint64 code = error->code();`
# A comment that gives an error by its number: "error 701", "errors 800-808", "code 7 of
# \"MtpErrorDomain\"", "(domain \"ServerRequest\", code 1)", "fails with code 212". Dialog end
# codes, exit codes and event codes are no error numbers.
COMMENT_ERROR_NUMBER = re.compile(
    r"\berrors?\s+(?:code\s+)?(" + NUMBER + r")\b(?!\s*(?:ms|s|bytes|%))"
    r"|(?<!end )(?<!exit )(?<!event )(?<!result )(?<!done with )(?<!ends with )(?<!ended with )"
    r"\bcodes?\s+(" + NUMBER + r")\b")
CODE_VARIABLE = re.compile(r"\b(?:auto|int|qint64|long|qint32|int64_t)\s+(\w+)\s*=\s*[^;]*\bcode\(\)")
ANY_TYPE = re.compile(r"\bstd::any\b(?![_\w])")
# A function declared or defined to return an error: `std::optional<Error> write(`,
# `Expected<QString> read(`, `static Expected<T> Class::make(`.
ERROR_RESULT = re.compile(r"(?:^|[\s(,])(?:std::optional<Error>|\bExpected<.*?>)\s+[A-Za-z_][\w:~]*\s*\(")
# A wait on the wall clock in a test: a sleep, QTest's fixed-time wait, a timer started with a
# time (not 0) that runs the test's next steps or ends its loop.
TIMED_WAIT = re.compile(r"\b(?:sleep_for|sleep_until|qSleep|qWait)\s*\("
                        r"|\bQThread::(?:sleep|msleep|usleep)\s*\("
                        r"|(?<![\w:.>])(?:::)?(?:sleep|usleep|nanosleep)\s*\("
                        r"|\bQTimer::singleShot\s*\(\s*(?!0\s*[,)])")

# A dialog ended another way than through endDialog (client/Util/WidgetHelpers.cpp, which ends
# them all): done() on a dialog or with one of QDialog's codes, a call of accept() or reject(),
# QDialog's slots connected, the modal window's close notification posted by hand.
DIALOG_END = re.compile(r"(?:->|\.)done\s*\(|(?<![\w.>:])done\s*\(\s*QDialog::"
                        r"|^\s*(?:this->)?(?:accept|reject)\s*\(\s*\)\s*;|&QDialog::(?:accept|reject|done)\b"
                        r"|\bpost\s*\([^;]*\bkCloseCustomModalWindow\b|\b(?:safeEndSheet|closeModalWithCode)\s*\(")
DIALOG_END_HOME = "client/Util/WidgetHelpers.cpp"
# A text's places filled another way than through fillPlaceholders/fillText (client/Util/
# WidgetHelpers.cpp): a "%@" replaced by hand (which fills every place with the one value) or
# one of the filling functions there used to be.
PLACEHOLDER_FILL = re.compile(r"\.replace\s*\(\s*(?:QLatin1String\s*\(|QStringLiteral\s*\(|u?)\"%@\""
                              r"|\b(?:fillFormat|formatted|UpdateUtilities::format(?:Text)?)\s*\(")
PLACEHOLDER_FILL_HOME = "client/Util/WidgetHelpers.cpp"
# A question that waits for its answer, or an event loop of the interface's own: the runner's old
# synchronous calls, exec() of a dialog, menu or loop (also named through its class,
# `dialog->QDialog::exec()`, and Qt's static `QMenu::exec(actions, pos)`; the program's own loop,
# QApplication::exec(), is none), a QEventLoop, processEvents, and the blocking static dialogs of Qt.
NESTED_LOOP = re.compile(r"\b(?:runAlert|runModal)\s*\(|(?:\.|->)\s*(?:\w+\s*::\s*)*exec\s*\("
                         r"|(?<![\w:.>])Q(?!(?:Core|Gui)?Application\b)\w+\s*::\s*exec\s*\("
                         r"|\bQEventLoop\b|\bprocessEvents\s*\("
                         r"|\bQ(?:MessageBox|FileDialog|InputDialog|ColorDialog|FontDialog)::"
                         r"(?:get\w+|information|warning|critical|question|about\w*)\s*\(")
# Two addresses' hosts compared by hand: `a.host().compare(b.host(), ...)`, `a.host() == b.host()`.
ORIGIN_CHECK = re.compile(r"(?:\.|->)host\(\)(?:\s*\.compare\s*\(\s*|\s*[!=]=\s*)[\w>.()-]*?(?:\.|->)host\(\)")
ORIGIN_CHECK_HOME = "core/Shared/Query/WebOrigin.cpp"
# The "Step N of M" text of the strings table named outside stepTitle.
STEP_TITLE = re.compile(r"\"StepTitleFormat\"")
STEP_TITLE_HOME = "client/UI/Shared/WizardDelegate.cpp"
# A page or window opened by its name, or a page's arguments read from the map by name, outside
# the page factory.
PAGE_BY_NAME = re.compile(
    r"\bPageFactory::create(?:Page|Window)\s*\(|\bPageFactory::is(?:Window)?Available\s*\(|\barguments\.value\s*\(")
PAGE_BY_NAME_HOMES = ("client/UI/Shared/PageFactory.h", "client/UI/Shared/PageFactory.cpp")

# A removed device's sign-in tokens deleted by the interface beside its call of the service's
# deleteDevice (within the call's line and the three after it), which forgets them itself.
DEVICE_DELETE = re.compile(r"(?:->|\.)deleteDevice\s*\(")
TOKEN_DELETE = re.compile(r"\b(?:deleteInfoForDevice|deleteInfoForKey|deleteItInfoForKey)\s*\(")


def tokens_deleted_by_hand(lines):
    """(line number, text) of each token deletion that follows a deleteDevice call."""
    found = []
    for number, raw in enumerate(lines, 1):
        if not DEVICE_DELETE.search(strip_comment(raw)):
            continue
        for offset, after in enumerate(lines[number - 1:number + 3]):
            for m in TOKEN_DELETE.finditer(strip_comment(after)):
                found.append((number + offset, f"a removed device's token deleted by hand ({m.group(0).strip()}...)"))
    return sorted(set(found))

# A way back to the dashboard other than popToHome: its class, or its kind's name alone, as the
# kind to pop to, or a page of the stack found by the dashboard's name and popped to (within the
# two lines after).
DASHBOARD_KIND = re.compile(r"\bDashboardViewController::staticMetaObject\b"
                            r"|\bpopToKindOfViewController\s*\(\s*kDashboardPageKind\b")
DASHBOARD_BY_NAME = re.compile(r"\bpageName\s*\([^;]*\)\s*==\s*(?:QLatin1String|QStringLiteral)?\s*\(?\s*\"DashboardViewController\"")
POP_TO_PAGE = re.compile(r"\bpopToViewController\s*\(")
DASHBOARD_HOME = ("client/UI/Shared/NavigationController.cpp",)


def dashboard_returns(lines):
    """(line number, text) of each way back to the dashboard written by hand."""
    found = []
    for number, raw in enumerate(lines, 1):
        line = strip_comment(raw)
        for m in DASHBOARD_KIND.finditer(line):
            found.append((number, f"a way back to the dashboard by its class or kind ({m.group(0)})"))
        if DASHBOARD_BY_NAME.search(line) and any(POP_TO_PAGE.search(strip_comment(after))
                                                   for after in lines[number - 1:number + 2]):
            found.append((number, "a way back to the dashboard found by its name"))
    return found

# A listener registered or unregistered by hand in the interface's pages and windows.
LISTENER_PAIRING = re.compile(r"(?:\.|->)(?:un)?registerListener\s*\(")
LISTENER_HOME = ("client/UI/Util/ListenerRegistration.cpp", "client/UI/Util/ServiceClient.cpp", "client/IPC/IPCClient.cpp",
                 "client/IPC/IPCClient.h")

# A result read by name across the interface's units (a feature folder of client/UI, the floor, the
# shell): a property, a method, a class or a child named by a text where a type would do. The name
# stands as a literal, bare or in any of Qt's forms ("x", u"x", "x"_L1, u"x"_s, QStringLiteral("x"),
# QString("x"), QString::fromUtf8("x"), ...; a method with its signature, "x()"), or in a constant
# that holds one (constexpr char kX[] = "x").
NAME = (r"(?:(?:Q\w+|std::\w+)(?:::\w+)?\s*[({]\s*)?(?:(?:u8|u|U|L)?\"(\w+)(?:\([^\"]*\))?\"(?:_\w+)?"
        r"|\b(k[A-Z]\w*|[A-Z][A-Z0-9_]+)\b(?!\s*(?:[(<\[.]|::|->)))")
# A property read by name: asked of the object, looked up in its meta-object (indexOfProperty), or
# asked whether it is set (dynamicPropertyNames); one set by name or declared (Q_PROPERTY).
NAMED_READ = re.compile(r"(?:->|\.|\b)property\s*\(\s*" + NAME +
                        r"|\bindexOfProperty\s*\(\s*" + NAME +
                        r"|\bdynamicPropertyNames\s*\(\s*\)\s*\.\s*(?:contains|indexOf|count)\s*\(\s*" + NAME)
NAMED_SET = re.compile(r"\bsetProperty\s*\(\s*" + NAME + r"|\bQ_PROPERTY\s*\(\s*[\w:<>*]+\s+(\w+)")
# A method called by its name, or looked up by it in the meta-object to be called or connected.
NAMED_CALL = re.compile(r"\binvokeMethod\s*\(\s*[^,;]+?,\s*" + NAME + r"\s*[,)]"
                        r"|\bindexOf(?:Method|Slot|Signal)\s*\(\s*" + NAME)
# A connection by name: the SIGNAL() and SLOT() of Qt's connect by text.
NAMED_CONNECT = re.compile(r"\b(?:SIGNAL|SLOT)\s*\(\s*(\w+)\s*\(")
# A method a unit declares or defines: a return type (or a class's name) before it, at the start of
# a line or of a declaration.
METHOD_DECLARED = re.compile(r"(?:^|[;{}])\s*(?:(?:Q_INVOKABLE|Q_SLOT|Q_SIGNAL|virtual|static|inline|explicit|constexpr|"
                             r"friend)\s+)*(?!(?:return|else|new|delete|throw|case|co_return|emit|goto|using|typedef)\b)"
                             r"[\w:]+(?:<[^;(){}]*>)?[\s*&]+(?:\w+::)*(~?\w+)\s*\(", re.M)
# A class asked for by its name: inherits("X"), a class name compared with one (either side first).
NAMED_CLASS = re.compile(r"\binherits\s*\(\s*" + NAME +
                         r"|\bclassName\s*\(\s*\)\s*\)?\s*(?:==|!=)\s*" + NAME +
                         r"|\b(?:qstrcmp|strcmp|std::strcmp)\s*\([^;]*?\bclassName\s*\(\s*\)\s*,\s*" + NAME +
                         r"|\b(?:qstrcmp|strcmp|std::strcmp)\s*\(\s*" + NAME + r"\s*,[^;]*?\bclassName\s*\(\s*\)"
                         r"|" + NAME + r"\s*[)}]?\s*(?:==|!=)\s*[^;]*?\bclassName\s*\(\s*\)")
# A child found by its object name: findChild<T*>("name"), or an object's name compared with one
# (a child looked for by hand); the name given to an object.
NAMED_CHILD = re.compile(r"\bfindChild(?:ren)?\s*<[^;>]*>\s*\(\s*" + NAME +
                         r"|\bobjectName\s*\(\s*\)\s*(?:==|!=)\s*" + NAME +
                         r"|" + NAME + r"\s*[)}]?\s*(?:==|!=)\s*[\w>.()\-]*?\bobjectName\s*\(\s*\)")
NAMED_GIVE = re.compile(r"\bsetObjectName\s*\(\s*" + NAME)
# A constant that holds a name: constexpr char kX[] = "x"; const char* kX = "x"; QString kX("x").
NAME_CONSTANT = re.compile(r"\b(k[A-Z]\w*|[A-Z][A-Z0-9_]+)\s*(?:\[\s*\])?\s*(?:=\s*|\(\s*|\{\s*)"
                           r"(?:(?:Q\w+|std::\w+)(?:::\w+)?\s*[({]\s*)?(?:u8|u|U|L)?"
                           r"\"(\w+)\"(?:_\w+)?\s*[)};,]")
STRING_LITERAL = re.compile(r"\"(?:[^\"\\]|\\.)*\"")
CLIENT_FLOOR = ("client/IPC/", "client/Util/", "client/Operations/", "client/Shop/", "client/external/",
                "client/UI/Shared/", "client/UI/Util/", "client/UI/Widgets/")


def ui_features():
    path = os.path.join(ROOT, "scripts/layers.txt")
    if not os.path.exists(path):
        return ()
    features = ()
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            # The features' line: the one that names the most folders of client/UI.
            folders = tuple(w + "/" for w in words[1:] if w.startswith("client/UI/")) if words and words[0].isdigit() else ()
            if len(folders) > len(features):
                features = folders
    return features


def unit_of(path, features):
    for feature in features:
        if path.startswith(feature):
            return feature
    return "floor" if path.startswith(CLIENT_FLOOR) else "shell"


def named_reads(sources):
    """(path, line, text) for each result read by name across the interface's units. Where the
    reader's unit alone uses the name it owns it, and the finding stands where another unit
    reaches across: at the read of a property that no file of the reader's unit sets, of a method
    it does not declare, of a class another unit makes (or none does: a name that is no Qt class),
    of a child another unit names; and where the reader's unit owns the name, at the other unit's
    own use of it: its setProperty or Q_PROPERTY of the property, its declaration of the method,
    its setObjectName of the child. A name kept in a constant counts as the name it holds."""
    features = ui_features()
    units = {path: unit_of(path, features) for path in sources
             if path.startswith("client/") and not is_test_code(path)}
    texts = {path: "\n".join(strip_comment(raw) for raw in sources[path]) for path in units}
    constants = collections.defaultdict(set)  # name -> the names it holds, anywhere
    own_constants = {}  # (file without its suffix, name) -> the names it holds there
    for path, text in texts.items():
        stem = os.path.splitext(path)[0]
        for m in NAME_CONSTANT.finditer(text):
            constants[m.group(1)].add(m.group(2))
            own_constants.setdefault((stem, m.group(1)), set()).add(m.group(2))

    def names(path, m, first):
        """The names a match stands for: its literal, or what the constant it names holds (its
        own file's first, the header beside it, then any file's); none for any other word."""
        literal, constant = m.group(first), m.group(first + 1)
        if literal:
            return {literal}
        return own_constants.get((os.path.splitext(path)[0], constant)) or constants.get(constant, set())

    def groups(m, pattern):
        # The pairs of (literal, constant) groups of an alternation: the first pair that matched.
        for first in range(1, pattern.groups + 1, 2):
            if m.group(first) or m.group(first + 1):
                return first
        return None

    def line_of(text, m):
        return text.count("\n", 0, m.start()) + 1

    # Where each unit uses a name: (path, line) of each setter, declaration and naming, by name
    # and unit; and the units with the name as a text anywhere (a helper may name an object).
    setters, declared, givers = (collections.defaultdict(lambda: collections.defaultdict(list)) for _ in range(3))
    literals, classes = collections.defaultdict(set), {}
    for path, unit in units.items():
        text = texts[path]
        for m in NAMED_SET.finditer(text):
            first = groups(m, NAMED_SET)
            for name in (names(path, m, first) if first and first < 3 else {m.group(m.lastindex)}):
                setters[name][unit].append((path, line_of(text, m)))
        # Methods a unit declares or defines, in code, not in its texts.
        code = STRING_LITERAL.sub('""', text)
        for m in METHOD_DECLARED.finditer(code):
            declared[m.group(1)][unit].append((path, code.count("\n", 0, m.start(1)) + 1))
        for m in NAMED_GIVE.finditer(text):
            for name in names(path, m, 1):
                givers[name][unit].append((path, line_of(text, m)))
        for literal in STRING_LITERAL.finditer(text):
            word = re.sub(r"^(?:u8|u|U|L)", "", literal.group(0))[1:-1]
            if re.fullmatch(r"\w+", word):
                literals[word].add(unit)
        if path.endswith(".h"):
            for m in re.finditer(r"^\s*class\s+(\w+)\s*(?:final\s*)?[:{]", text, re.M):
                classes[m.group(1)] = unit
    found = set()

    def add(path, text, m, what):
        found.add((path, line_of(text, m), what))

    def blame_others(uses, unit, what):
        """The other units' own uses of a name the reader's unit owns."""
        for other, places in uses.items():
            if other != unit:
                for place in places:
                    found.add((*place, what))

    for path, unit in units.items():
        text = texts[path]
        for m in NAMED_READ.finditer(text):
            for name in sorted(names(path, m, groups(m, NAMED_READ))):
                if unit not in setters[name]:
                    add(path, text, m, f"a property its own part never sets read by its name (\"{name}\")")
                else:
                    blame_others(setters[name], unit, f"a property another part owns set by its name (\"{name}\")")
        calls = [(m, names(path, m, groups(m, NAMED_CALL))) for m in NAMED_CALL.finditer(text)]
        calls += [(m, {m.group(1)}) for m in NAMED_CONNECT.finditer(text)]
        for m, called in calls:
            for name in sorted(called):
                if not declared[name]:
                    add(path, text, m, f"a method no part declares called by its name (\"{name}\")")
                elif unit not in declared[name]:
                    add(path, text, m, f"another part's method called by its name (\"{name}\")")
                else:
                    blame_others(declared[name], unit,
                                 f"a method another part calls by its name declared here too (\"{name}\")")
        for m in NAMED_CLASS.finditer(text):
            for name in sorted(names(path, m, groups(m, NAMED_CLASS))):
                maker = classes.get(name)
                if maker is not None and maker != unit:
                    add(path, text, m, f"another part's class asked for by its name (\"{name}\")")
                elif maker is None and not name.startswith("Q"):
                    add(path, text, m, f"a class no part makes asked for by its name (\"{name}\")")
        for m in NAMED_CHILD.finditer(text):
            for name in sorted(names(path, m, groups(m, NAMED_CHILD))):
                if unit in givers[name]:
                    blame_others(givers[name], unit,
                                 f"an object name another part finds its own child by given here too (\"{name}\")")
                elif set(givers[name]) - {unit} or literals[name] - {unit}:
                    add(path, text, m, f"a child another part names found by its name (\"{name}\")")
    return sorted(found)


# A title's level written as a number (not 0.0, pageLabel's plain text), and margins written as
# four numbers in a call or a nameless QMargins: the numbers of a set that
# client/Util/UIConstants.h names, anywhere in the client, and any others but none at all
# (0, 0, 0, 0) in the interface's pages. A file's own set is named in it (QMargins kName{...}).
TITLE_NUMBER = re.compile(r"(?:(?<![\w])(?:setBoldFont|pageLabel|pageTitle)|(?:\.|->)title)\s*\([^;]*?,\s*"
                          r"(\d*[1-9]\d*\.\d*|\d+\.\d*[1-9]\d*)\s*[,)]")
FOUR_NUMBERS = r"(-?\d+\s*,\s*-?\d+\s*,\s*-?\d+\s*,\s*-?\d+)"
MARGIN_NUMBERS = re.compile(r"\b(?:setContentsMargins|margins|QMargins)\s*[({]\s*" + FOUR_NUMBERS + r"\s*[)}]")
MARGIN_SET = re.compile(r"\bQMargins\s+(k\w+)\s*\{\s*" + FOUR_NUMBERS + r"\s*\}")


def margin_numbers(text):
    return tuple(int(n) for n in text.split(","))


def margin_sets(lines):
    """The margin sets the metrics file names, by their numbers."""
    return {margin_numbers(m.group(2)): m.group(1) for line in lines for m in MARGIN_SET.finditer(strip_comment(line))}


def literal_margins(path, line, sets):
    found = []
    for m in MARGIN_NUMBERS.finditer(line):
        numbers = margin_numbers(m.group(1))
        shown = ", ".join(str(n) for n in numbers)
        if numbers in sets:
            found.append(f"a named margin set written out ({shown}: margin_set::{sets[numbers]})")
        elif path.startswith("client/UI/") and any(numbers):
            found.append(f"margins written as numbers ({shown})")
    return found


METRICS_HOME = "client/Util/UIConstants.h"


# Ways of writing a file other than the helper: Qt's safe file, a rename of a file the code wrote
# under another name (::rename, std::rename, std::filesystem::rename, renameat, QFile::rename,
# file.rename, QDir().rename), a file opened to be truncated and written over.
DIRECT_WRITE = re.compile(r"\bQSaveFile\b"
                          r"|(?:\b(?:std|fs|filesystem|QFile|QDir)::|::|->|\.|(?<![\w:]))rename(?:at2?)?\s*\("
                          r"|\bQIODevice::Truncate\b|\bO_TRUNC\b")
WHOLE_FILE_HOME = "platform/WholeFile.cpp"
WHOLE_FILE_EXEMPT = ("external/", "map-image-library/", "tests/", "tools/", "bench/", "fuzz/", "examples/")


# The operation and device code, and the folder of the device I/O that alone reaches a volume's
# files, from its root.
DEVICE_CODE = ("service/pellamService/operations/", "service/pellamService/hunting/", "service/pellamService/sdcards/",
               "service/pellamService/updates/firmware/", "service/pellamService/updates/map/",
               "service/pellamService/updates/languagepacks/", "service/pellamService/updates/universalmap/",
               "DeviceLib/")
DEVICE_IO = "DeviceLib/DeviceIO/"
DEVICE_FILES_ALLOWED = "scripts/device-files-allowed.txt"
# A file call by path: a QFile made on a path (a Qt resource, ":/...", is none), QFile's calls on
# paths, QDir's folder calls, a rename, an open, SQLite's open, std::filesystem.
FILE_BY_PATH = re.compile(r"\bQFile\s+\w+\s*[({;](?!\s*(?:QStringLiteral\s*\(\s*)?\":/)"
                          r"|\b(?:make_unique|make_shared)\s*<\s*QFile\s*>\s*\(|\bnew\s+QFile\b"
                          r"|\bQFile::(?:remove|rename|copy|link|open|resize|setPermissions|moveToTrash)\s*\("
                          r"|(?:\.|->)(?:mkpath|mkdir|rmdir|rmpath|removeRecursively)\s*\("
                          r"|(?<![\w:.>])(?:::|std::)?rename(?:at2?)?\s*\("
                          r"|(?<![\w:.>])::(?:open|openat|openat2|creat)\s*\(|(?<![\w:.>])(?:std::|::)?f?reopen\s*\("
                          r"|(?<![\w:.>])(?:std::|::)?fopen\s*\("
                          r"|\bsqlite3_open(?:_v2|16)?\s*\("
                          r"|\bstd::filesystem::|(?<![\w:])fs::\w+\s*\(")
# The head of a function's definition at the start of a line (its name the last one before its
# parameters): the function a line lies in is the last such head above it.
FUNCTION_HEAD = re.compile(r"^(?!(?:namespace|class|struct|enum|union|using|typedef|template|extern|static_assert|"
                           r"return|if|for|while|switch|case|default|public|private|protected)\b)"
                           r"[A-Za-z_][\w:<>,*&\s~]*?\b((?:[A-Za-z_]\w*::)*~?[A-Za-z_]\w*)\s*\(")


def enclosing_function(lines, index):
    """The name of the function whose definition holds line `index` (0-based), or "(file scope)"."""
    for i in range(index, -1, -1):
        m = FUNCTION_HEAD.match(lines[i])
        if m:
            return m.group(1)
    return "(file scope)"


def files_by_path(path, lines):
    """(line number, function, text) of each file call by path in operation or device code."""
    if not path.startswith(DEVICE_CODE) or path.startswith(DEVICE_IO) or is_test_code(path):
        return []
    found = []
    for number, raw in enumerate(lines, 1):
        line = strip_comment(raw)
        for m in FILE_BY_PATH.finditer(line):
            found.append((number, enclosing_function(lines, number - 1), m.group(0).strip()))
    return found


def read_device_files_allowed():
    """(file, function) -> (count, line) of scripts/device-files-allowed.txt, and the lines that
    break its form (each line names a file, a function and a count, and gives its reason)."""
    allowed, broken = {}, []
    path = os.path.join(ROOT, DEVICE_FILES_ALLOWED)
    if not os.path.exists(path):
        return allowed, broken
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            code, _, reason = line.partition("#")
            words = code.split()
            if not words:
                continue
            if len(words) != 3 or not words[2].isdigit() or not reason.strip():
                broken.append(number)
                continue
            allowed[(words[0], words[1])] = (int(words[2]), number)
    return allowed, broken


def is_test_code(path):
    return "tests" in path.split("/")[:-1]


# A name for such a type (`using TokenResult = Expected<OperationToken>;`): functions that return
# it return their error as well.
ERROR_ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*(?:std::optional<Error>|Expected<.*>)\s*;")


def error_result_pattern(aliases):
    if not aliases:
        return ERROR_RESULT
    names = "|".join(sorted(re.escape(a) for a in aliases))
    return re.compile(ERROR_RESULT.pattern[:-len(r")\s+[A-Za-z_][\w:~]*\s*\(")] +
                      r"|(?:\w+::)*(?:" + names + r")\b)\s+[A-Za-z_][\w:~]*\s*\(")


def tracked_files(all_files=False):
    try:
        out = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
        files = [p for p in out.decode().split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for dirpath, dirnames, filenames in os.walk(ROOT):
            dirnames[:] = [d for d in dirnames if not d.startswith(("build", "."))]
            rel = os.path.relpath(dirpath, ROOT)
            files += [os.path.normpath(os.path.join(rel, name)) for name in filenames]
    return files if all_files else [p for p in files if p.endswith(CODE_SUFFIXES)]


def strip_comment(line):
    # Enough for this code base: no rule pattern contains "//" inside a string.
    return line.split("//", 1)[0]


def bare_error_numbers(path, lines):
    """(line number, text) of each bare error number in one file."""
    found = []
    watched = {}  # variable holding an error code -> the brace depth of its scope
    depth = 0
    switch_on_code_depth = None
    for number, raw in enumerate(lines, 1):
        line = strip_comment(raw)
        # A call may go on over the next lines.
        joined = " ".join([line] + [strip_comment(next_line).strip() for next_line in lines[number:number + 2]])
        for m in MADE_WITH_NUMBER.finditer(joined):
            if m.start() >= len(line):
                break
            found.append((number, f"an Error made with the number {m.group(1) or m.group(2)}"))
        if "//" in raw:
            for m in COMMENT_ERROR_NUMBER.finditer(raw.split("//", 1)[1]):
                found.append((number, f"a comment that gives the error number {m.group(1) or m.group(2)}"))
        for m in CODE_COMPARED.finditer(line):
            found.append((number, f"an error code compared with the number {m.group(1)}"))
        for name in watched:
            for m in re.finditer(r"\b" + name + r"\s*(==|!=|<=|>=|<|>|=)\s*(" + NUMBER + r")\b", line):
                found.append((number, f"the error code {name} {'set to' if m.group(1) == '=' else 'compared with'} "
                                      f"the number {m.group(2)}"))
            if re.search(r"\bswitch\s*\(\s*" + name + r"\s*\)", line):
                switch_on_code_depth = depth
        if switch_on_code_depth is not None:
            m = re.search(r"\bcase\s+(" + NUMBER + r")\s*:", line)
            if m:
                found.append((number, f"an error code switched on the number {m.group(1)}"))
        m = CODE_VARIABLE.search(line)
        if m:
            watched[m.group(1)] = depth
        depth += line.count("{") - line.count("}")
        watched = {name: d for name, d in watched.items() if depth >= d}
        if switch_on_code_depth is not None and depth <= switch_on_code_depth and "}" in line:
            switch_on_code_depth = None
    return found


OWN_FOLDER = re.compile(r"^[a-z0-9]+(?:-[a-z0-9]+)*$")

def script_lines(path):
    """The lines of a file of the tree, or None when it cannot be read."""
    try:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            return f.read().split("\n")
    except OSError:
        return None


# A shell script's wait for a program's first line, and the file it reads.
FIRST_LINE_CALL = re.compile(r'(?:^|[\s;(&|$])first_line\s+("[^"]*"|\S+)')


def first_line_reads(path):
    """(line number, text, fix) of each first_line call of a shell script that reads another file
    than a program's standard output (a file.out), or a file.out that no line before the call
    empties (`: >file.out`) before the program starts."""
    lines = script_lines(path) if path.endswith(".sh") else None
    if lines is None:
        return []
    found = []
    for number, line in enumerate(lines, 1):
        code = line.split("#", 1)[0] if line.lstrip().startswith("#") else line
        for m in FIRST_LINE_CALL.finditer(code):
            file = m.group(1)
            if not file.strip('"').endswith(".out"):
                found.append((number, f"first_line reads {file}, not a program's standard output (.out)",
                              "send the program's standard output to FILE.out and its errors to FILE.log "
                              "(>\"FILE.out\" 2>\"FILE.log\"), and wait for the first line of FILE.out"))
            elif not any(earlier.strip() == f": >{file}" for earlier in lines[:number - 1]):
                found.append((number, f"first_line reads {file}, which nothing empties before the program starts",
                              f"put ': >{file}' on a line of its own before the program's start: until the "
                              "new program's shell empties it, an earlier start's first line passes for its word"))
    return found


# A shell script's wait for a line of a log file of this start.
LOG_WAIT = re.compile(r"""\buntil\s+grep\s+-q\s+(?:'[^']*'|"[^"]*"|\S+)\s+("\$LOG_DIR/[^"]*"|\$LOG_DIR/\S+)""")


def log_waits(path):
    """(line number, text, fix) of each wait for a line of a log file ("$LOG_DIR/...") that
    neither the script itself nor scripts/run.sh, which sources the demo's scripts, empties."""
    lines = script_lines(path) if path.endswith(".sh") else None
    if lines is None:
        return []
    emptied = {line.strip()[3:] for line in lines + (script_lines("scripts/run.sh") or [])
               if line.strip().startswith(": >")}
    found = []
    for number, line in enumerate(lines, 1):
        if line.lstrip().startswith("#"):
            continue
        for m in LOG_WAIT.finditer(line):
            file = m.group(1)
            if file not in emptied:
                found.append((number, f"waits for a line of {file}, which nothing empties before its program starts",
                              f"put ': >{file}' on a line of its own in scripts/run.sh before the program and the "
                              "wait start: an earlier start's line would end the wait at once"))
    return found


def folder_names(files):
    """(folder, fix) for each bench or fuzz folder whose name breaks the folder rule."""
    seen = set()
    for path in files:
        parts = path.split("/")
        if len(parts) > 2 and parts[0] in ("bench", "fuzz") and parts[1] not in seen:
            seen.add(parts[1])
            if not OWN_FOLDER.match(parts[1]):
                yield f"{parts[0]}/{parts[1]}", f"git mv {parts[0]}/{parts[1]} {parts[0]}/{re.sub('[^a-z0-9]+', '-', parts[1].lower())}"


def read_baseline():
    baseline = {}
    path = os.path.join(ROOT, BASELINE_FILE)
    if not os.path.exists(path):
        return baseline
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 3 or not words[2].isdigit():
                sys.exit(f"{BASELINE_FILE}:{number}: expected 'RULE FILE COUNT'")
            baseline[(words[0], words[1])] = (int(words[2]), number)
    return baseline


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--baseline", action="store_true", help="print the baseline today's files need")
    args = parser.parse_args()

    counts = collections.defaultdict(list)  # (rule, file) -> [(line, text)]
    sources = {}
    for path in tracked_files():
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            sources[path] = f.read().split("\n")
    aliases = {m.group(1) for lines in sources.values() for line in lines for m in ERROR_ALIAS.finditer(strip_comment(line))}
    error_result = error_result_pattern(aliases)
    sets = margin_sets(sources.get(METRICS_HOME, []))
    for path, lines in sources.items():
        if not path.startswith(OWN_NUMBERING):
            for number, text in bare_error_numbers(path, lines):
                counts[("error-number", path)].append((number, text))
        if path.startswith("client/") and not is_test_code(path):
            for number, text in tokens_deleted_by_hand(lines):
                counts[("device-forget", path)].append((number, text))
        if path.startswith("client/") and path not in DASHBOARD_HOME and not is_test_code(path):
            for number, text in dashboard_returns(lines):
                counts[("dashboard-return", path)].append((number, text))
        for number, raw in enumerate(lines, 1):
            line = strip_comment(raw)
            for _ in ANY_TYPE.finditer(line):
                counts[("any-result", path)].append((number, "a std::any value"))
            if error_result.search(line) and not line.lstrip().startswith("return"):
                counts[("error-result", path)].append((number, "a function that returns its error"))
            if path.startswith("client/") and path != DIALOG_END_HOME and not is_test_code(path):
                for m in DIALOG_END.finditer(line):
                    counts[("dialog-end", path)].append((number, f"a dialog ended by hand ({m.group(0).strip()})"))
            if path != WHOLE_FILE_HOME and not path.startswith(WHOLE_FILE_EXEMPT) and not is_test_code(path):
                for m in DIRECT_WRITE.finditer(line):
                    counts[("whole-file", path)].append((number, f"a file written by hand ({m.group(0).strip()})"))
            if path.startswith("client/") and not is_test_code(path):
                for m in NESTED_LOOP.finditer(line):
                    counts[("nested-loop", path)].append((number, f"a question that waits for its answer ({m.group(0).strip()}...)"))
            if path.startswith("client/") and path != PLACEHOLDER_FILL_HOME and not is_test_code(path):
                for m in PLACEHOLDER_FILL.finditer(line):
                    counts[("placeholder-fill", path)].append((number, f"a text's places filled by hand ({m.group(0).strip()}...)"))
            if path.startswith(("client/", "service/")) and path != ORIGIN_CHECK_HOME and not is_test_code(path):
                for m in ORIGIN_CHECK.finditer(line):
                    counts[("origin-check", path)].append((number, f"an origin compared by hand ({m.group(0).strip()})"))
            if path.startswith("client/") and path not in LISTENER_HOME and not is_test_code(path):
                for m in LISTENER_PAIRING.finditer(line):
                    counts[("listener-pairing", path)].append((number, f"a listener paired by hand ({m.group(0).strip()}...)"))
            if path.startswith("client/") and path != METRICS_HOME and not is_test_code(path):
                for m in TITLE_NUMBER.finditer(line):
                    counts[("named-metric", path)].append((number, f"a title level written as a number ({m.group(1)})"))
                for text in literal_margins(path, line, sets):
                    counts[("named-metric", path)].append((number, text))
            if path.startswith("client/") and path != STEP_TITLE_HOME and not is_test_code(path):
                for m in STEP_TITLE.finditer(line):
                    counts[("step-title", path)].append((number, "a step title made by hand (\"StepTitleFormat\")"))
            if path.startswith("client/") and path not in PAGE_BY_NAME_HOMES and not is_test_code(path):
                for m in PAGE_BY_NAME.finditer(line):
                    counts[("page-by-name", path)].append((number, f"a page opened or read by name ({m.group(0).strip()}...)"))
            if is_test_code(path):
                for m in TIMED_WAIT.finditer(line):
                    counts[("timed-wait", path)].append((number, f"a wait on the clock ({m.group(0).strip()}...)"))

    for path, number, text in named_reads(sources):
        counts[("named-result", path)].append((number, text))
    device_files = collections.defaultdict(list)  # (file, function) -> [(line, text)]
    for path, lines in sources.items():
        for number, function, text in files_by_path(path, lines):
            device_files[(path, function)].append((number, text))

    if args.baseline:
        for (rule, path), hits in sorted(counts.items()):
            print(f"{rule} {path} {len(hits)}")
        return 0

    fixes = {
        "error-number": "name the code from its domain's enum (DeviceErrors.h, FileErrors.h, URLErrors.h, ...); "
                        "add the name to the enum when it has none",
        "any-result": "hand back the type itself (a struct, std::variant or a typed callback) instead of std::any",
        "error-result": "take `Error* error = nullptr` last and return bool, or the value with its empty value "
                        "(std::nullopt) on failure",
        "dialog-end": "end it with endDialog(dialog, code) from client/Util/WidgetHelpers.h (a view shown in "
                      "a ModalWindowController passes itself: the window it is shown in ends)",
        "whole-file": "write the file through platform::WholeFile (platform/WholeFile.h: a temporary file beside "
                      "it, every write, the flush and the sync checked, renamed over the old file only when all "
                      "succeeded); a rename that moves a finished file or folder and writes nothing goes into "
                      "scripts/source-baseline.txt with its reason",
        "nested-loop": "ask through the dialog runner (client/Util/DialogRunner.h): ask(alert, this, [this](int "
                       "button) {...}) or open(window, this, [this](int code) {...}), the code that follows the "
                       "answer in the callback (it runs only while `this` lives); keep the Question it returns to "
                       "end() it when what it asks about ends first",
        "placeholder-fill": "fill it with fillPlaceholders(format, {arguments}) or fillText(key, {arguments}) from "
                            "client/Util/Texts.h (each place once, left to right; pass a value twice for two places)",
        "origin-check": "ask isSameOrigin(address, other) from core/Shared/Query/WebOrigin.h (scheme and host "
                        "without regard to case, the port with its scheme's own)",
        "step-title": "title the page with stepTitle(wizard, title) from client/UI/Shared/WizardDelegate.h",
        "page-by-name": "open it through its door: doors::open<Door>(context or parent, {.field = value}) with the "
                        "key from the part's door header in client/UI/Shared/Doors/ (declare the key and its Args "
                        "struct there when it has none), and register its maker with "
                        "PageFactory::registerPage<Door> or registerWindow<Door>, which hand it the struct; ask "
                        "doors::isAvailable<Door>() whether an action that opens it may be offered",
        "dashboard-return": "go back with navigation.popToHome(animated) from client/UI/Shared/NavigationController.h "
                            "(or put kDashboardPageKind among a priority pop's kinds)",
        "named-result": "read the outcome through its type: give the window or page an interface in the floor "
                        "(as StoreSignInSheet in client/UI/Shared/SignInSheets.h) that it implements and the "
                        "reader casts to, or a call the floor declares; a feature's own properties and calls "
                        "stay inside its folder",
        "listener-pairing": "hold a ListenerRegistration (client/UI/Util/ListenerRegistration.h) made from the "
                            "listener: start() on show, stop() on hide; it ends itself when its owner goes",
        "named-metric": "take the level from title_level (kPage, kDialog, ...) and the margins from margin_set "
                        "(kPage, kDialog, kWindow, ...) in client/Util/UIConstants.h, the set named above when "
                        "there is one; margins several places share and no set has are named there first, those "
                        "of one file alone in that file (constexpr QMargins kName{...})",
        "device-forget": "drop the deletion: the service's deleteDevice(unit, removeBackups) (DeviceActions::"
                         "deleteDevice) forgets the device's fitness-service and store sign-in tokens with its record",
        "timed-wait": "wait on the event with ostrel::test::waitUntil (its limit is only a safety net), move the "
                      "code's injectable clock (ostrel::uitest::TestClock for the interface, QRVClock for ANT) "
                      "instead of waiting for time to pass, and run steps inside a modal window with "
                      "ostrel::uitest::onceRunning",
    }
    baseline = read_baseline()
    failed = False
    for folder, fix in folder_names(tracked_files(all_files=True)):
        failed = True
        print(f"{folder}: the folder's name is not lower case with words joined by '-'\n    fix: {fix}")
    for path in tracked_files(all_files=True):
        for number, text, fix in first_line_reads(path) + log_waits(path):
            failed = True
            print(f"{path}:{number}: {text}\n    fix: {fix}")
    for key, hits in sorted(counts.items()):
        allowed, _ = baseline.get(key, (0, 0))
        if len(hits) <= allowed:
            continue
        failed = True
        rule, path = key
        if allowed:
            what = {"any-result": "std::any values", "error-number": "bare error numbers",
                    "error-result": "functions that return their error",
                    "timed-wait": "waits on the clock", "dialog-end": "dialogs ended by hand",
                    "nested-loop": "questions that wait for their answer",
                    "whole-file": "files written by hand",
                    "placeholder-fill": "texts filled by hand", "origin-check": "origins compared by hand",
                    "step-title": "step titles made by hand",
                    "page-by-name": "pages opened or read by name",
                    "device-forget": "removed devices' tokens deleted by hand",
                    "dashboard-return": "ways back to the dashboard by hand",
                    "listener-pairing": "listeners paired by hand",
                    "named-result": "results read by name across parts",
                    "named-metric": "metrics written as numbers"}[rule]
            print(f"{path}: {len(hits)} {what}, {BASELINE_FILE} allows {allowed}")
        for number, text in hits if not allowed else hits[:0]:
            print(f"{path}:{number}: {text}")
        print(f"    fix: {fixes[rule]}")
    allowed_calls, broken = read_device_files_allowed()
    for number in broken:
        failed = True
        print(f"{DEVICE_FILES_ALLOWED}:{number}: expected 'FILE FUNCTION COUNT  # reason'\n"
              f"    fix: name the file, the function and the number of its calls by path, and say why its files "
              f"are the computer's")
    for (path, function), hits in sorted(device_files.items()):
        allowed, _ = allowed_calls.get((path, function), (0, 0))
        if len(hits) <= allowed:
            continue
        failed = True
        for number, text in hits:
            print(f"{path}:{number}: a file reached by its path in device code ({text}, in {function})")
        print("    fix: reach a device's file from its volume's root (DeviceLib/DeviceIO: VolumeRoot in VolumeFiles.h, "
              "VolumeCopies.h for a file a library opens by path or one copied whole, or the device agent's calls); "
              "reach a file of the computer through the computer's helpers (UtilLib/SafeMethods.h, "
              "platform/WholeFile.h); a call that must open a file of the computer by path itself goes into "
              f"{DEVICE_FILES_ALLOWED}, by its file and function, with its reason")
    for (path, function), (allowed, line) in sorted(allowed_calls.items()):
        if len(device_files.get((path, function), [])) < allowed:
            print(f"{DEVICE_FILES_ALLOWED}:{line}: note: {function} of {path} makes "
                  f"{len(device_files.get((path, function), []))} now; lower its count (or delete the line at 0)")
    for (rule, path), (allowed, line) in sorted(baseline.items()):
        if len(counts.get((rule, path), [])) < allowed:
            print(f"{BASELINE_FILE}:{line}: note: {path} has {len(counts.get((rule, path), []))} now; "
                  f"lower its count (or delete the line at 0)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
