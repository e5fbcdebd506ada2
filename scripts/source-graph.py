#!/usr/bin/env python3
"""The include and link graph of the project's own code, checked against scripts/layers.txt.

  scripts/source-graph.py                  checks every #include against the layer order
  scripts/source-graph.py --build DIR      also checks the CMake targets of that configured build
                                           folder: what each library compiles and the links its
                                           CMake files write (each at the line that writes it;
                                           one to a lower folder it never includes is a finding
                                           too), that every source is built into a program or a
                                           test, and what the libraries already built there take
                                           of each other's symbols (an archive nm cannot read is
                                           a finding)
  scripts/source-graph.py --edges          prints the folder graph, one arrow a line with its count
  scripts/source-graph.py --dot            the same graph for Graphviz (dot -Tsvg)

Each finding is one line, "file:line: what is wrong", and the line after it says how to fix it.
The exit status is 1 when there is a finding. It reads the files git tracks (every file under the
top folder but build folders, outside a git checkout).
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys

# The top of the tree; OSTREL_SOURCE_ROOT points the checks at another one (their own tests).
ROOT = os.environ.get("OSTREL_SOURCE_ROOT") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS_FILE = "scripts/layers.txt"
SOURCE_SUFFIXES = (".c", ".cc", ".cpp")
CODE_SUFFIXES = SOURCE_SUFFIXES + (".h", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


class Layers:
    """The layer lines of scripts/layers.txt: folder -> layer number, and the test-side folders."""

    def __init__(self, path):
        self.rank = {}
        self.above = set()
        self.waiting = {}  # (folder, file) -> the line of the layers file that lets it wait
        self.room = {}  # folder -> the first folder of its "together" line: folders of one room
        self.builder = {}  # folder -> the folder of a "built" line whose libraries compile its sources
        self.apart = []  # (tree, tree): trees of folders that never use each other
        self.held = []  # folders whose folders' own tests include only what their folder may include
        self.every = set()  # folders whose every folder of code is named on a line of its own
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                words = line.split("#", 1)[0].split()
                if not words:
                    continue
                if words[0] == "above":
                    self.above.update(words[1:])
                elif words[0] == "apart" and len(words) >= 3:
                    self.apart.extend((words[1].rstrip("/"), other.rstrip("/")) for other in words[2:])
                elif words[0] == "held" and len(words) >= 2:
                    self.held.extend(folder.rstrip("/") for folder in words[1:])
                elif words[0] == "every" and len(words) >= 2:
                    self.every.update(folder.rstrip("/") for folder in words[1:])
                elif words[0] == "built" and len(words) >= 3:
                    self.builder.update((folder.rstrip("/"), words[1].rstrip("/")) for folder in words[2:])
                elif words[0] == "waiting" and len(words) >= 3:
                    self.waiting[(words[1].rstrip("/"), words[2])] = number
                elif words[0].isdigit():
                    together = len(words) > 1 and words[1] == "together"
                    folders = [folder.rstrip("/") for folder in words[2 if together else 1:]]
                    for folder in folders:
                        self.rank[folder] = int(words[0])
                        if together:
                            self.room[folder] = folders[0]
                else:
                    sys.exit(f"{LAYERS_FILE}:{number}: a line starts with a layer number, 'above', 'apart', 'built', 'every', "
                             "'held' or 'waiting'")

    def same_room(self, a, b):
        """True for one folder, or two folders of one "together" line."""
        return a == b or (a in self.room and self.room.get(a) == self.room.get(b))

    def kept_apart(self, a, b):
        """The two trees of an "apart" line that `a` and `b` stand in, if they do."""
        for one, other in self.apart:
            for x, y in ((one, other), (other, one)):
                if self.inside(a, x) and self.inside(b, y):
                    return x, y
        return None

    def inside(self, unit, folder):
        """True when `unit` is `folder` or one of the layers' folders inside it."""
        return unit == folder or unit.startswith(folder + "/")

    def tests_owner(self, path):
        """The folder whose own tests/ folder holds `path`, when a "held" line holds that folder's tests
        to what the folder itself may include; None otherwise."""
        parts = path.split("/")
        if "tests" not in parts[:-1]:
            return None
        owner = "/".join(parts[:parts.index("tests")])
        if owner in self.rank and any(owner.startswith(folder + "/") for folder in self.held):
            return owner
        return None

    def unit(self, path):
        """The folder of the layers file that holds `path`, "tests" for test code, None if none."""
        parts = path.split("/")
        if "tests" in parts[:-1] or parts[0] in self.above:
            return "tests"
        for end in range(len(parts) - 1, 0, -1):
            folder = "/".join(parts[:end])
            if folder in self.rank:
                return folder
        return None


def tracked_files():
    try:
        out = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
        return [p for p in out.decode().split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for dirpath, dirnames, filenames in os.walk(ROOT):
            dirnames[:] = [d for d in dirnames if not d.startswith(("build", "."))]
            rel = os.path.relpath(dirpath, ROOT)
            files += [os.path.normpath(os.path.join(rel, name)) for name in filenames]
        return files


class IncludeGraph:
    """Every quoted include of the project's code, resolved to the tracked file it names; a header
    the build generates (the IPC classes, the service's relays) counts as a file of the folder its
    include path names ("service/pellamService/app/SyncClientRelay.h")."""

    def __init__(self, files):
        self.files = [f for f in files if f.endswith(CODE_SUFFIXES)]
        self.known = set(self.files)
        self.tops = {f.split("/")[0] for f in files if "/" in f}
        self.by_suffix = collections.defaultdict(list)
        for f in self.files:
            parts = f.split("/")
            for i in range(1, len(parts)):
                self.by_suffix["/".join(parts[i:])].append(f)

    def resolve(self, source, name):
        beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
        if beside in self.known:
            return beside
        if name in self.known:
            return name
        # The legacy libraries name their headers from include folders of their own, inside their
        # top folder and, for their users, from other ones ("usb-io/SocketUsbBackend.h"): a name
        # with a folder that only one tracked file ends with is that file.
        candidates = self.by_suffix.get(name, [])
        top = source.split("/")[0]
        inside = [f for f in candidates if f.split("/")[0] == top]
        if len(inside) == 1:
            return inside[0]
        if not inside and "/" in name and len(candidates) == 1:
            return candidates[0]
        return None

    def generated(self, name):
        """`name` when it names no tracked file but a path from the top folder (a generated header)."""
        if "/" in name and name.split("/")[0] in self.tops and not self.by_suffix.get(name):
            return os.path.normpath(name)
        return None

    def includes(self):
        """(source, line, included file) for every include that names a tracked file."""
        for source in self.files:
            with open(os.path.join(ROOT, source), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = self.resolve(source, m.group(2))
                    if target is None and m.group(1) == '"':
                        target = self.generated(m.group(2))
                    if target and target != source:
                        yield source, number, target


class Findings(list):
    """The findings of a run; those that a `waiting` line names are kept apart."""

    def __init__(self, layers):
        super().__init__()
        self.layers = layers
        self.waited = []
        self.used = set()

    def add(self, where, what, fix, waiting_key=None):
        line = self.layers.waiting.get(waiting_key) if waiting_key else None
        if line:
            self.used.add(waiting_key)
            self.waited.append((where, what, line))
        else:
            self.append((where, what, fix))

    def stale(self, targets_checked):
        for key, line in sorted(self.layers.waiting.items(), key=lambda item: item[1]):
            # What a library compiles is known only when its targets were read.
            if key not in self.used and (targets_checked or not key[1].endswith(SOURCE_SUFFIXES)):
                self.append((f"{LAYERS_FILE}:{line}", f"nothing in {key[0]} uses {key[1]} any more",
                             "delete the waiting line"))


def describe(layers, unit):
    return "test code" if unit == "tests" else f"{unit} (layer {layers.rank[unit]})"


def check_includes(layers, graph, findings):
    unplaced = set()  # folders in no layer, each reported once
    includes = list(graph.includes())
    test_includes = collections.defaultdict(list)  # test code -> (line, file) it includes
    for source, line, target in includes:
        if layers.unit(source) == "tests":
            test_includes[source].append((line, target))
    for source, line, target in includes:
        src, dst = layers.unit(source), layers.unit(target)
        if src is None or dst is None:
            folder = os.path.dirname(source if src is None else target)
            if folder not in unplaced:
                unplaced.add(folder)
                findings.add(f"{source}:{line}", f"{folder} is in no layer",
                             f"name its folder on the right line of {LAYERS_FILE}")
        elif src == "tests":
            check_held_tests(layers, source, line, target, dst, findings)
            if dst == "tests":
                check_held_fixtures(layers, source, line, target, test_includes, findings)
        elif layers.same_room(src, dst):
            continue
        elif dst == "tests":
            findings.add(f"{source}:{line}", f"{describe(layers, src)} includes test code {target}",
                             "move what it needs out of the tests folder into the library")
        elif layers.kept_apart(src, dst):
            a, b = layers.kept_apart(src, dst)
            findings.add(f"{source}:{line}", f"{describe(layers, src)} includes {target} of {b}, which {a} never uses",
                         f"let the other program hand it over (IPC), or move what both need down to a layer below "
                         f"both", (src, target))
        elif layers.rank[dst] >= layers.rank[src]:
            where = "a layer above it" if layers.rank[dst] > layers.rank[src] else "a folder beside it"
            findings.add(f"{source}:{line}", f"{describe(layers, src)} includes {target} of {where}, "
                             f"{describe(layers, dst)}",
                             f"move the code both need down to a layer at or below {src}, or let {dst} hand "
                             f"it in (an interface or callback that {src} declares)", (src, target))


def check_held_tests(layers, source, line, target, dst, findings):
    """The tests of a folder that a "held" line names include test code, their own folder and what
    that folder may include, never a folder beside it or above it."""
    owner = layers.tests_owner(source)
    if owner is None or dst == "tests" or layers.same_room(owner, dst):
        return
    if layers.kept_apart(owner, dst) or layers.rank[dst] >= layers.rank[owner]:
        where = "a layer above it" if layers.rank[dst] > layers.rank[owner] else "a folder beside it"
        findings.add(f"{source}:{line}", f"the tests of {describe(layers, owner)} include {target} of {where}, "
                         f"{describe(layers, dst)}",
                     f"test {owner} through what it uses itself (its doors, the interfaces the floor declares), "
                     f"or move the test to the tests of {dst}", (owner + "/tests", target))


def check_held_fixtures(layers, source, line, fixture, test_includes, findings):
    """What a held folder's tests include through shared test code (a fixture of another tests
    folder, the tests' own support), as if they included it themselves: a fixture that carries
    another feature carries it into every feature's tests that include it. The test code of the
    folder's own tests folder is checked where it includes."""
    owner = layers.tests_owner(source)
    if owner is None or layers.tests_owner(fixture) == owner:
        return
    seen, pending, reported = {fixture}, [(fixture, fixture)], set()
    while pending:
        current, path = pending.pop()
        for number, target in test_includes.get(current, ()):
            dst = layers.unit(target)
            if dst == "tests":
                if target not in seen and layers.tests_owner(target) != owner:
                    seen.add(target)
                    pending.append((target, path))
                continue
            if dst is None or dst in reported or layers.same_room(owner, dst):
                continue
            if layers.kept_apart(owner, dst) or layers.rank[dst] >= layers.rank[owner]:
                reported.add(dst)
                where = ("a tree it never uses" if layers.kept_apart(owner, dst) else
                         "a layer above it" if layers.rank[dst] > layers.rank[owner] else "a folder beside it")
                through = f"{current}:{number}" if current == fixture else f"{fixture}, {current}:{number}"
                findings.add(f"{source}:{line}", f"the tests of {describe(layers, owner)} include {target} of {where}, "
                                 f"{describe(layers, dst)}, through {through}",
                             f"give the tests of {owner} a fixture of their own (or one of the floor's) that carries "
                             f"only {owner} and the floor; what {dst} needs of the shared one goes to its own tests",
                             (owner + "/tests", target))


def check_unlisted(layers, files, findings):
    """A folder beside listed folders in a folder the layers file does not name itself (client/UI,
    whose every folder is a feature or part of the floor), or any folder of code in a folder of an
    "every" line (the service's rooms): unlisted, it would count as the folder above and might use
    whatever that one uses."""
    reported = set()
    for path in files:
        if not path.endswith(CODE_SUFFIXES) or layers.unit(path) in (None, "tests"):
            continue
        parts = path.split("/")
        for end in range(1, len(parts) - 1):
            parent, child = "/".join(parts[:end]), "/".join(parts[:end + 1])
            if child in layers.rank:
                continue
            beside_listed = parent not in layers.rank and any(
                folder.startswith(parent + "/") and "/" not in folder[len(parent) + 1:] for folder in layers.rank)
            if parent in layers.every or beside_listed:
                if child not in reported:
                    reported.add(child)
                    findings.add(path, f"{child} stands beside the folders {LAYERS_FILE} names in {parent} and is "
                                       f"in no line of its own",
                                 f"name {child} on the right line of {LAYERS_FILE} " + (
                                     "(the room its code belongs in)" if parent in layers.every else
                                     "(a feature beside the others, or part of the floor)"))
                break


class BuildModel:
    """The targets of a configured build folder, read through CMake's file API."""

    def __init__(self, build):
        reply = os.path.join(build, ".cmake", "api", "v1", "reply")
        indexes = sorted(f for f in os.listdir(reply) if f.startswith("index-")) if os.path.isdir(reply) else []
        if not indexes:
            # CMake answers a file-API query only in a run that found the query when it started.
            sys.exit(f"{build} has no CMake file-API reply: configure it once more (cmake {build})")
        index = indexes[-1]
        with open(os.path.join(reply, index), encoding="utf-8") as f:
            codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
        with open(os.path.join(reply, codemodel), encoding="utf-8") as f:
            configuration = json.load(f)["configurations"][0]
        self.targets = {}
        self._calls = {}
        self._links = {}
        self._by_name = None
        self._link_calls = None
        self._generated_uses = {}
        for entry in configuration["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
                target = json.load(f)
            self.targets[target["id"]] = target

    @staticmethod
    def folder(target):
        return target["paths"]["source"]

    def frames(self, target, backtrace):
        """The (file, line) of each call of a backtrace, innermost first, in the tree's own files."""
        graph = target.get("backtraceGraph", {})
        while backtrace is not None:
            node = graph["nodes"][backtrace]
            path = graph["files"][node["file"]]
            if os.path.isabs(path):
                path = os.path.relpath(path, ROOT)
            if "line" in node and not path.startswith(".."):
                yield os.path.normpath(path), node["line"]
            backtrace = node.get("parent")

    def call_lines(self, path, line):
        """The lines of the CMake call that starts at `line` of `path`, comments left out."""
        if (path, line) not in self._calls:
            lines, depth = [], 0
            try:
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    text = f.read().split("\n")[line - 1:]
            except OSError:
                text = []
            for raw in text:
                code = re.sub(r"#.*", "", raw)
                lines.append(code)
                depth += code.count("(") - code.count(")")
                if depth <= 0 and "(" in "".join(lines):
                    break
            self._calls[(path, line)] = lines
        return self._calls[(path, line)]

    LIBRARY_TYPES = ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY")
    # A word of a CMake call that may name a target: not a variable (${x}), nor the folder of a path.
    WORD = re.compile(r"(?<![\w.+\-/{])[\w.+\-]+(?![\w.+\-/])")

    def links(self, tid):
        """The links the CMake files write for the target: (linked target, "file:line" where it is
        written, whether its name stands there as a target's). A link is the target's own where its
        name stands in a call that makes or links the target: its folder's call of a function that
        makes it (pellam_room's ROOMS), the calls inside, a target_link_libraries of it. The file
        API's dependencies are no such list: they hold everything the target reaches through the
        libraries it links, and of libraries that link each other in a ring only a chain. A
        dependency whose name stands in none of those calls counts where nothing else the target
        depends on reaches it (a name given through a variable). Build-order dependencies are no
        links."""
        if tid in self._links:
            return self._links[tid]
        target = self.targets[tid]
        graph = target.get("backtraceGraph", {})
        if self._by_name is None:
            self._by_name = {t["name"]: t for t in self.targets.values() if t["type"] in self.LIBRARY_TYPES}
        dependencies = []
        # The calls that make the target: a name there that depends on the target itself is the
        # target's parent (a module a library loads, the library resources are added to).
        calls = list(self.frames(target, target.get("backtrace")))
        for dependency in target.get("dependencies", []):
            other = self.targets.get(dependency["id"])
            if other is None or other["type"] == "UTILITY":
                continue
            backtrace = dependency.get("backtrace")
            innermost = graph["nodes"][backtrace] if backtrace is not None else {}
            if "command" in innermost and graph["commands"][innermost["command"]] != "target_link_libraries":
                continue
            if backtrace is None and other["type"] != "OBJECT_LIBRARY":
                continue  # a link of a ring of libraries, which CMake keeps as a chain
            dependencies.append((dependency, other))
            calls += self.frames(target, backtrace)
        calls += self.link_calls(target["name"])
        written = {}
        for path, line in dict.fromkeys(calls):
            for offset, code in enumerate(self.call_lines(path, line)):
                for m in self.WORD.finditer(code):
                    other = self._by_name.get(m.group(0))
                    if other is None or other is target or other["id"] in written or tid in self.reached(other["id"]):
                        continue
                    # An archive linked as a file ($<TARGET_FILE:x>, a module's group of archives)
                    # brings none of its own links: its users' are written beside it.
                    by_file = code[:m.start()].endswith("TARGET_FILE:")
                    written[other["id"]] = (other, f"{path}:{line + offset}", not by_file)
        found = list(written.values())
        for dependency, other in dependencies:
            if other["id"] in written:
                continue
            if any(other["id"] in self.reached(d["id"]) for d, _ in dependencies if d is not dependency):
                continue
            frames = list(self.frames(target, dependency.get("backtrace")))
            found.append((other, "{}:{}".format(*frames[-1]) if frames else f"{self.folder(target)}/CMakeLists.txt",
                          False))
        self._links[tid] = found
        return found

    def link_calls(self, name):
        """(file, line) of each target_link_libraries call of the tree's CMake files that names the
        target `name` first."""
        if self._link_calls is None:
            self._link_calls = collections.defaultdict(list)
            call = re.compile(r"^\s*target_link_libraries\s*\(\s*([\w.+\-]+)", re.I)
            for path in tracked_files():
                if os.path.basename(path) != "CMakeLists.txt" and not path.endswith(".cmake"):
                    continue
                try:
                    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                        for number, line in enumerate(f, 1):
                            m = call.match(line)
                            if m:
                                self._link_calls[m.group(1)].append((path, number))
                except OSError:
                    continue
        return self._link_calls.get(name, [])

    def generated_uses(self, tid, layers, graph):
        """The folders the code the build generates for the target includes (IPC records, relays,
        registration lists), or None while some of it is not generated yet."""
        if tid in self._generated_uses:
            return self._generated_uses[tid]
        target = self.targets[tid]
        uses = set()
        for s in target.get("sources", []):
            path = s["path"] if os.path.isabs(s["path"]) else os.path.join(ROOT, s["path"])
            if not s.get("isGenerated") or not path.endswith(CODE_SUFFIXES) or "_autogen" in path:
                continue
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read().split("\n")
            except OSError:
                uses = None
                break
            for line in text:
                m = INCLUDE.match(line)
                found = m and (graph.resolve("", m.group(2)) if m.group(1) == '"' else None)
                if found:
                    uses.add(layers.unit(found))
        self._generated_uses[tid] = uses - {None, "tests"} if uses is not None else None
        return self._generated_uses[tid]

    def reached(self, tid):
        """The ids of every target `tid` depends on."""
        target = self.targets.get(tid)
        return {d["id"] for d in target.get("dependencies", [])} if target else set()

    @staticmethod
    def sources(target):
        """The target's sources inside the source tree, relative to it."""
        for s in target.get("sources", []):
            path = s["path"]
            if os.path.isabs(path):
                rel = os.path.relpath(path, ROOT)
                if rel.startswith(".."):
                    continue
                path = rel
            yield os.path.normpath(path)


def rooms_of(layers, model, target, tracked):
    """The folders of the layers file whose code a target is made of: its own, its sources' and
    those of the object libraries whose objects it takes."""
    folder = model.folder(target)
    rooms = {layers.unit(folder + "/CMakeLists.txt")} | {layers.unit(s) for s in model.sources(target) if s in tracked}
    for dependency in target.get("dependencies", []):
        other = model.targets.get(dependency["id"])
        if dependency.get("backtrace") is None and other and other["type"] == "OBJECT_LIBRARY":
            rooms |= rooms_of(layers, model, other, tracked)
    return rooms - {None, "tests"}


def check_targets(layers, model, files, graph, findings):
    # What each folder's code includes of the others' (test code left out).
    uses = collections.defaultdict(set)
    for source, _, target in graph.includes():
        a, b = layers.unit(source), layers.unit(target)
        if a not in (None, "tests") and b not in (None, "tests") and a != b:
            uses[a].add(b)
    # Targets that a program or a test is built from, also through a library it links (a
    # shared module is made of an object library's objects).
    linked = set()
    pending = [tid for tid, target in model.targets.items() if target["type"] == "EXECUTABLE"]
    while pending:
        tid = pending.pop()
        if tid in linked or tid not in model.targets:
            continue
        linked.add(tid)
        pending.extend(d["id"] for d in model.targets[tid].get("dependencies", []))

    tracked = set(files)
    built = {}
    for tid, target in model.targets.items():
        folder = model.folder(target)
        if target["type"] not in ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "EXECUTABLE"):
            continue
        unit = layers.unit(folder + "/CMakeLists.txt") if folder != "." else "tests"
        for source in model.sources(target):
            if source not in tracked:
                continue  # generated in the build folder
            built.setdefault(source, set()).add(tid)
            # A library's sources may lie in the folders of its own layer or lower ones inside its
            # own folder, in the folders of its own room, or in the folders a "built" line gives
            # it, whose includes of each other are checked above.
            source_unit = layers.unit(source)
            if unit not in (None, "tests") and source_unit != "tests" and not (
                    source_unit and (layers.same_room(source_unit, unit) or layers.builder.get(source_unit) == unit or (
                        layers.inside(source_unit, unit) and layers.rank[source_unit] <= layers.rank[unit]))):
                findings.add(f"{folder}/CMakeLists.txt", f"{target['name']}, of {describe(layers, unit)}, compiles "
                             f"{source} of {layers.unit(source)}",
                             f"build {source} in a library of its own folder and link that library", (unit, source))
        if unit in (None, "tests") or target["type"] == "EXECUTABLE":
            continue
        own = rooms_of(layers, model, target, tracked)
        for other, where, written in model.links(tid):
            dep_unit = layers.unit(model.folder(other) + "/CMakeLists.txt")
            if dep_unit in (None, unit):
                continue
            what = f"{target['name']}, of {describe(layers, unit)}, links {other['name']} of {describe(layers, dep_unit)}"
            if dep_unit == "tests" or layers.rank[dep_unit] >= layers.rank[unit] or layers.kept_apart(unit, dep_unit):
                findings.add(where, what, "link only libraries of lower layers; move what it needs down")
                continue
            # A link written by name is used: some file of the linking room includes the linked
            # room's (its own, or code the build generates for it, once generated).
            theirs = rooms_of(layers, model, other, tracked)
            own_uses = model.generated_uses(tid, layers, graph)
            if not written or own_uses is None or own & theirs or theirs & own_uses or any(
                    b in theirs for a in own for b in uses.get(a, ())):
                continue
            findings.add(where, f"{what}, which no file of {unit} includes",
                         f"take {other['name']} out of the link: what {unit} uses of it comes through what it "
                         f"includes, or it uses nothing of it")

    for source in files:
        if not source.endswith(SOURCE_SUFFIXES) or source.startswith(("fuzz/", "scripts/")):
            continue
        owners = built.get(source)
        if not owners:
            findings.add(source, "is built into no target",
                             "name it in SOURCES of its folder's library or program (CMakeLists.txt), or delete it")
        elif not owners & linked:
            names = ", ".join(sorted(model.targets[t]["name"] for t in owners))
            findings.add(source, f"is built into {names}, which no program or test links",
                             "link that library from the program or test that uses it, or delete the source")


# The kinds of symbol `nm` prints that a library defines for others to link: code, data, read-only
# data, small data and common blocks. Weak and unique symbols (inline functions, templates, their
# statics) are made by every library that uses them and say nothing of who uses whom.
DEFINED_KINDS = set("TDBRGSC")


def library_symbols(path):
    """The symbols the static library at `path` defines (strongly) and those it leaves undefined, or
    what nm said when it could not read it."""
    try:
        result = subprocess.run(["nm", "--format=posix", path], capture_output=True, text=True, errors="replace")
    except OSError as error:
        return f"nm cannot be run ({error.strerror})"
    if result.returncode != 0:
        said = [line.strip() for line in result.stderr.splitlines() if line.strip()]
        return f"nm cannot read it ({said[0] if said else f'exit status {result.returncode}'})"
    out = result.stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        words = line.split()
        if len(words) < 2 or line.endswith(":"):
            continue
        if words[1] == "U":
            undefined.add(words[0])
        elif words[1] in DEFINED_KINDS:
            defined.add(words[0])
    return defined, undefined - defined


def check_symbols(layers, model, build, findings):
    """What the built libraries take of each other's code: a symbol a library of a layer leaves
    undefined must be defined by a library it may link (of its own folder or of a lower layer)
    whenever a library of the build defines it. This holds what a library uses, beyond what it
    names in its links: a call into a higher layer's function through a declaration of its own is
    found here. Only libraries already built are read."""
    libraries = []
    for target in model.targets.values():
        if target["type"] != "STATIC_LIBRARY" or not target.get("artifacts"):
            continue
        folder = model.folder(target)
        unit = layers.unit(folder + "/CMakeLists.txt") if folder != "." else "tests"
        path = os.path.join(build, target["artifacts"][0]["path"])
        if unit is not None and os.path.exists(path):
            libraries.append((target["name"], folder, unit, path))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        symbols = list(pool.map(lambda library: library_symbols(library[3]), libraries))
    # An archive nm cannot read would pass for one that takes nothing of the others.
    for (name, folder, _, path), read in zip(libraries, symbols):
        if isinstance(read, str):
            findings.add(f"{folder}/CMakeLists.txt", f"{name}'s archive {os.path.relpath(path, build)} is not read: "
                                                    f"{read}",
                         f"build it again (cmake --build {build} --target {name}); its symbols show what it "
                         "takes of the other libraries")
    kept = [(library, read) for library, read in zip(libraries, symbols) if not isinstance(read, str)]
    libraries, symbols = [library for library, _ in kept], [read for _, read in kept]
    definers = collections.defaultdict(list)
    for (name, _, unit, _), (defined, _) in zip(libraries, symbols):
        for symbol in defined:
            definers[symbol].append((name, unit))

    def may_use(unit, other):
        return other == unit or layers.same_room(unit, other) or (
            other != "tests" and layers.rank[other] < layers.rank[unit] and not layers.kept_apart(unit, other))

    for (name, folder, unit, _), (_, undefined) in zip(libraries, symbols):
        if unit == "tests":
            continue
        used = collections.defaultdict(list)  # (library, unit) it takes a symbol of -> the symbols
        for symbol in undefined:
            owners = definers.get(symbol)
            if owners and not any(may_use(unit, other) for _, other in owners):
                used[owners[0]].append(symbol)
        for (other_name, other), taken in sorted(used.items()):
            what = f"{name}, of {describe(layers, unit)}, uses {len(taken)} symbol(s) of {other_name}"
            example = f" (first: {demangle(sorted(taken)[0])})"
            if other == "tests":
                findings.add(f"{folder}/CMakeLists.txt", f"{what}, test code{example}",
                             "move what it needs out of the tests folder into the library")
                continue
            where = ("a tree it never uses" if layers.kept_apart(unit, other) else
                     "a layer above it" if layers.rank[other] > layers.rank[unit] else "a folder beside it")
            findings.add(f"{folder}/CMakeLists.txt", f"{what} of {where}, {describe(layers, other)}{example}",
                         f"move the code both need down to a layer at or below {unit}, or let {other} hand it in "
                         f"(an interface or callback that {unit} declares)")


def demangle(symbol):
    try:
        return subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip() or symbol
    except OSError:
        return symbol


def check_fuzz(files, findings):
    """Fuzz targets build only with clang (scripts/fuzz.sh): their folder's CMakeLists.txt names them."""
    for source in files:
        parts = source.split("/")
        if parts[0] != "fuzz" or len(parts) < 3 or not source.endswith(SOURCE_SUFFIXES):
            continue
        cmake = os.path.join(ROOT, parts[0], parts[1], "CMakeLists.txt")
        text = open(cmake, encoding="utf-8").read() if os.path.exists(cmake) else ""
        if "/".join(parts[2:]) not in text:
            findings.add(source, "is built into no fuzz target",
                             f"name it in the ostrel_fuzzer call of fuzz/{parts[1]}/CMakeLists.txt, or delete it")


def print_edges(layers, graph, dot):
    edges = collections.Counter()
    for source, _, target in graph.includes():
        a, b = layers.unit(source), layers.unit(target)
        if a and b and not layers.same_room(a, b) and "tests" not in (a, b):
            edges[(a, b)] += 1
    if not dot:
        for (a, b), n in sorted(edges.items()):
            print(f"{a} -> {b}  {n}")
        return
    print("digraph layers {\n  rankdir=BT; node [shape=box];")
    by_rank = collections.defaultdict(list)
    for folder, rank in layers.rank.items():
        by_rank[rank].append(folder)
    for rank, folders in sorted(by_rank.items()):
        print("  { rank=same; " + " ".join(f'"{f}";' for f in sorted(folders)) + " }")
    for (a, b), n in sorted(edges.items()):
        print(f'  "{a}" -> "{b}" [label={n}];')
    print("}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", help="a configured build folder whose CMake targets are checked too")
    parser.add_argument("--edges", action="store_true", help="print the folder graph")
    parser.add_argument("--dot", action="store_true", help="print the folder graph for Graphviz")
    args = parser.parse_args()

    layers = Layers(os.path.join(ROOT, LAYERS_FILE))
    files = tracked_files()
    graph = IncludeGraph(files)
    if args.edges or args.dot:
        print_edges(layers, graph, args.dot)
        return 0

    findings = Findings(layers)
    check_includes(layers, graph, findings)
    check_unlisted(layers, files, findings)
    check_fuzz(files, findings)
    if args.build:
        model = BuildModel(args.build)
        check_targets(layers, model, files, graph, findings)
        check_symbols(layers, model, args.build, findings)
    findings.stale(targets_checked=bool(args.build))
    for where, what, line in findings.waited:
        print(f"{where}: {what}\n    waits ({LAYERS_FILE}:{line})")
    for where, what, fix in findings:
        print(f"{where}: {what}\n    fix: {fix}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
