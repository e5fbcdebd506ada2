#!/usr/bin/env python3
"""The reader of the IPC description and the generator's check of served calls.

    test_ipc_description.py BUILD_DIR

The served-call check is compiled for real: a made-up area with a component that leaves one
served call out must not compile, and does once the call is implemented or marked unserved.
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
IPC = os.path.dirname(HERE)
ROOT = os.path.dirname(os.path.dirname(IPC))
sys.path.insert(0, IPC)
import ipcgen  # noqa: E402
import ipcrecords  # noqa: E402
import ipcschema  # noqa: E402

BUILD = None


def parse(text):
    return ipcschema.parse_file("Test.ipc", text)


class Reading(unittest.TestCase):
    def test_signatures_make_the_wire_selectors(self):
        area = parse("area Test\nserved-by T t.h\n"
                     "call getDevices -> [ClientDevice]\n"
                     "call setFriendlyName:(string name) forDevice:(u32 device) -> bool  # note\n"
                     "oneway ping\n"
                     "call spaceNeeded:(ChartSubscription s) error: -> u64 & error\n"
                     "callback deviceConnected:(ClientDevice device)\n")
        calls = {c.selector: c for c in area.calls + area.callbacks}
        self.assertEqual(sorted(calls), ["deviceConnected:", "getDevices", "ping", "setFriendlyName:forDevice:",
                                         "spaceNeeded:error:"])
        rename = calls["setFriendlyName:forDevice:"]
        self.assertEqual([(a.name, a.type.cpp) for a in rename.args], [("name", "QString"), ("device", "quint32")])
        self.assertEqual(rename.result.cpp, "bool")
        self.assertEqual(rename.comment, "note")
        self.assertEqual(calls["getDevices"].result.cpp, "QList<ClientDevice>")
        self.assertTrue(calls["ping"].oneway)
        self.assertTrue(calls["spaceNeeded:error:"].out_error)
        self.assertTrue(calls["deviceConnected:"].is_callback)

    def test_untyped_values_stand_in_calls(self):
        area = parse("area Test\nserved-by T t.h\ncallback found:(dict info) forDevice:(u32 device)\n"
                     "call startSync:(u32 unit) -> array\n")
        calls = {c.selector: c for c in area.calls + area.callbacks}
        self.assertEqual(calls["found:forDevice:"].args[0].type.cpp, "QVariantMap")
        self.assertEqual(calls["startSync:"].result.cpp, "QVariantList")

    def test_unserved_marks(self):
        area = parse("area Test\nserved-by T t.h\ncall a:(u32 x) -> bool  unserved\ncall b  unserved\ncall c\n")
        self.assertEqual([(c.selector, c.served) for c in area.calls], [("a:", False), ("b", False), ("c", True)])

    def test_argument_limits_and_background_marks(self):
        area = parse("area Test\nserved-by T t.h\n"
                     "call sizes:(strings paths) -> i64  limit 4 MiB  background\n"
                     "oneway hint:(strings words)  limit 64 KiB\n"
                     "call name:(string name) -> bool  unserved\n"
                     "call plain:(u32 unit)\n")
        marks = {c.selector: (c.argument_limit, c.background, c.served) for c in area.calls}
        self.assertEqual(marks, {"sizes:": (4 * 1024 * 1024, True, True), "hint:": (64 * 1024, False, True),
                                 "name:": (ipcschema.DEFAULT_ARGUMENT_LIMIT, False, False),
                                 "plain:": (ipcschema.DEFAULT_ARGUMENT_LIMIT, False, True)})
        self.assertEqual(area.calls[0].result.cpp, "qint64")
        # The table both ends read: a callback carries no limit of its own.
        area = parse("area Test\nserved-by T t.h\ncall sizes:(strings paths) -> i64  limit 4 MiB  background\n"
                     "callback done:(u32 unit)\n")
        table = ipcgen.source([area])
        self.assertIn('{"sizes:", "Test", false, true, 4194304, true},', table)
        self.assertIn('{"done:", "Test", true, true, -1, false},', table)

    def test_types(self):
        cases = {
            "string?": "std::optional<QString>", "[u32]": "QList<quint32>", "Chart?": "std::optional<Chart>",
            "[Chart]?": "std::optional<QList<Chart>>", "{string: DataTypeContainer}": "QMap<QString, DataTypeContainer>",
            "u64 as quint32": "quint32", "url-text?": "std::optional<QUrl>", "error?": "std::optional<Error>",
            "{string: GarageItem}?": "std::optional<QMap<QString, GarageItem>>",
            "json-array": "QJsonArray", "json-array?": "std::optional<QJsonArray>",
            "value as AppUpdateInfo": "AppUpdateInfo", "list as QList<OrderedApp>": "QList<OrderedApp>",
        }
        for text, cpp in cases.items():
            with self.subTest(text):
                self.assertEqual(ipcschema.parse_type(text).cpp, cpp)
        # Held as another C++ type: written as the wire's type, converted on the way.
        self.assertEqual(ipcschema.parse_type("u64 as quint32").code, "Converted")
        self.assertEqual(ipcschema.parse_type("u64 as quint32").template, "quint64")

    def test_mistakes_are_named_with_their_line(self):
        cases = [
            ("call a:(u32) -> bool", "is not 'type name'"),
            ("call a:(u32 x) -> bool  sometimes", "unknown mark"),
            ("callback a:(u32 x)  unserved", "never unserved"),
            ("callback a:(u32 x)  limit 1 MiB", "never unserved, limited"),
            ("call a:(u32 x)  limit 2 GB", "unknown mark"),
            ("call a:(u32 x)  limit 1 MiB  limit 2 MiB", "one 'limit' only"),
            ("call a:(u32 x)  limit 0 KiB", "a limit of no bytes"),
            ("call a:(u32 x)  unserved  background", "not served in the background either"),
            ("oneway a:(u32 x) -> bool", "only a synchronous call has a result"),
            ("call a:(widget x)", None),  # a record class: read as such
            ("record Widget", "stands in a header"),
            ("frobnicate", "unknown statement"),
            # A call names the record it takes and gives: an untyped value lets the two ends disagree.
            ("call start:(object request) -> OperationToken?", "'object' (any value) is no type"),
            ("call items -> object", "'object' (any value) is no type"),
            ("callback done:(u32 unit) response:(object response)", "'object' (any value) is no type"),
            ("call items -> [object]", "'object' (any value) is no type"),
            ("call items -> {string: object}", "'object' (any value) is no type"),
        ]
        for line, message in cases:
            with self.subTest(line):
                text = "area Test\nserved-by T t.h\n" + line + "\n"
                if message is None:
                    parse(text)
                    continue
                with self.assertRaises(ipcschema.SchemaError) as caught:
                    parse(text)
                self.assertIn("Test.ipc:3:", str(caught.exception))
                self.assertIn(message, str(caught.exception))

    RECORD = ("records Test\nheader a/Widget.h\n\nrecord Widget\n  new size\n  name  string\n"
              "  size  u64 as quint32  set\n")

    def test_a_record_codes_its_fields_in_the_order_of_its_rows(self):
        area = parse(self.RECORD)
        records = ipcrecords.records_by_name([area])
        coding = ipcrecords.coding_text(area.headers[0])
        self.assertLess(coding.index("codeString(s.mName)"), coding.index("codeConverted<quint64>(s.mSize)"))
        header = ipcrecords.header_text(area.headers[0], records)
        self.assertIn("explicit Widget(quint32 size) : mSize(size) {}", header)
        self.assertIn("void setSize(quint32 v)", header)
        self.assertNotIn("setName", header)
        self.assertNotIn("IPCCoder.h", header)

    def test_record_mistakes(self):
        cases = [
            (self.RECORD + "  name  string\n", "the field name is there twice"),
            (self.RECORD.replace("new size", "new weight"), "'new' names 'weight'"),
            (self.RECORD + "call a:(u32 x)\n", "holds no calls"),
            # A field names what it holds, as a call does.
            (self.RECORD + "  payload  object\n", "'object' (any value) is no type"),
            (self.RECORD + "  payload  [object]\n", "'object' (any value) is no type"),
            (self.RECORD + "  payload  value\n", "'value' names its C++ type"),
            (self.RECORD + "  payload  dict\n", "the field payload names what it holds: 'dict'"),
            (self.RECORD + "  payload  array\n", "the field payload names what it holds: 'array'"),
            (self.RECORD + "  payload  array?\n", "the field payload names what it holds: 'array?'"),
            (self.RECORD + "  payload  [array]\n", "the field payload names what it holds: '[array]'"),
            (self.RECORD + "  payload  {string: dict}\n", "the field payload names what it holds"),
        ]
        for text, message in cases:
            with self.subTest(message):
                with self.assertRaises(ipcschema.SchemaError) as caught:
                    area = parse(text)
                    ipcrecords.header_text(area.headers[0], ipcrecords.records_by_name([area]))
                self.assertIn(message, str(caught.exception))

    def test_one_selector_one_area(self):
        a = parse("area A\nserved-by T t.h\ncall x:(u32 y)\n")
        b = parse("area B\nserved-by U u.h\ncall x:(u32 y)\n")
        with self.assertRaises(ipcschema.SchemaError):
            ipcschema.check([a, b])

    def test_one_callback_name_one_area(self):
        # IPCClientProtocol is made of every area's callbacks: one name in two areas would be
        # ambiguous on it.
        a = parse("area A\ncallback changed:(u32 y)\n")
        b = parse("area B\ncallback changed:(u32 y) reason:(i32 r)\n")
        with self.assertRaises(ipcschema.SchemaError) as caught:
            ipcschema.check([a, b])
        self.assertIn("changed is in the areas A and B", str(caught.exception))

    RELAY = ("area A\ncallback changed:(ClientDevice device) reason:(i32 reason)\n"
             "callback ended:(u32 unit) error:(error? error)\n\n"
             "relay Events : Delegate d/Delegate.h\n  include \"d/Forms.h\"\n"
             "  deviceChanged  changed:reason:  device from std::shared_ptr<Record> via sentDevice\n"
             "  deviceEnded    ended:error:  error from Error\n")

    def test_a_relay_row_converts_the_arguments_it_marks(self):
        area = parse(self.RELAY)
        ipcschema.check([area])
        header, source = ipcgen.relay_header_text(area.relays[0]), ipcgen.relay_source_text([area], "g")
        self.assertIn("class Events : public Delegate {", header)
        self.assertIn('#include "d/Delegate.h"', header)
        # The method takes the service's form; a conversion that gives nothing sends nothing.
        self.assertIn("void deviceChanged(const std::shared_ptr<Record>& device, qint32 reason) override;", header)
        self.assertIn("  const auto wire0 = sentDevice(device);\n  if (!present(wire0)) return;\n"
                      "  mTarget->changed(sent(wire0), reason);", source)
        # Without a function the service's value converts by itself.
        self.assertIn("void Events::deviceEnded(quint32 unit, const Error& error) {\n  mTarget->ended(unit, error);",
                      source)
        self.assertIn('#include "d/Forms.h"', source)
        self.assertIn('#include "g/Events.h"', source)

    def test_a_weak_relay_sends_nothing_once_its_target_is_gone(self):
        area = parse(self.RELAY.replace("d/Delegate.h\n", "d/Delegate.h  weak\n"))
        ipcschema.check([area])
        self.assertIn("std::weak_ptr<IPCClientProtocol> mTarget;", ipcgen.relay_header_text(area.relays[0]))
        self.assertIn("  const auto target = mTarget.lock();\n  if (!target) return;\n"
                      "  target->ended(unit, error);", ipcgen.relay_source_text([area], "g"))

    def test_relay_mistakes(self):
        cases = [
            (self.RELAY + "  deviceGone  gone:\n", "gone: is no callback"),
            (self.RELAY + "  deviceEnded  ended:error:  reason from int\n", "ended:error: has no argument reason"),
            (self.RELAY + "  deviceEnded  ended:error:  error as Error\n", "argument from Type"),
        ]
        for text, message in cases:
            with self.subTest(message):
                with self.assertRaises(ipcschema.SchemaError) as caught:
                    ipcschema.check([parse(text)])
                self.assertIn(message, str(caught.exception))

    def test_the_tree_describes_every_call_once(self):
        areas = ipcschema.load(ipcschema.area_files(os.path.join(IPC, "areas")))
        self.assertTrue(all(a.calls or a.callbacks or (a.records_only and a.headers) for a in areas))


class ServedCheck(unittest.TestCase):
    """A component that leaves a served call unimplemented, or implements one marked unserved,
    does not compile."""

    def compile(self, description, component):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Probe.ipc")
            with open(path, "w") as f:
                f.write(description)
            os.makedirs(os.path.join(folder, "core", "IPC"))
            areas = ipcschema.load([path])
            with open(os.path.join(folder, "core", "IPC", "IPCProtocols.h"), "w") as f:
                f.write(ipcgen.header(areas))
            with open(os.path.join(folder, "Component.h"), "w") as f:
                f.write('#pragma once\n#include "core/IPC/IPCProtocols.h"\n' + component)
            check = ipcgen.served_check(areas).replace("probe/Component.h", "Component.h")
            unit = os.path.join(folder, "check.cpp")
            with open(unit, "w") as f:
                f.write(check)
            command = compile_flags() + ["-I" + folder, "-fsyntax-only", unit]
            return subprocess.run(command, capture_output=True, text=True, cwd=BUILD)

    DESCRIPTION = ("area Probe\nserved-by Component probe/Component.h\n"
                   "call eject:(u32 unitID) -> bool\ncall wipe:(u32 unitID)%s\n")

    def test_a_served_call_left_out_fails(self):
        result = self.compile(self.DESCRIPTION % "", "struct Component : ipc::ProbeCalls {\n"
                              "  bool eject(quint32) override { return true; }\n};\n")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("leaves calls marked served in Probe.ipc unimplemented", result.stderr)

    def test_implemented_or_unserved_compiles(self):
        both = ("struct Component : ipc::ProbeCalls {\n  bool eject(quint32) override { return true; }\n"
                "  void wipe(quint32) override {}\n};\n")
        result = self.compile(self.DESCRIPTION % "", both)
        self.assertEqual(result.returncode, 0, result.stderr)
        one = "struct Component : ipc::ProbeCalls {\n  bool eject(quint32) override { return true; }\n};\n"
        result = self.compile(self.DESCRIPTION % "  unserved", one)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_implemented_call_marked_unserved_fails(self):
        both = ("struct Component : ipc::ProbeCalls {\n  bool eject(quint32) override { return true; }\n"
                "  void wipe(quint32) override {}\n};\n")
        result = self.compile(self.DESCRIPTION % "  unserved", both)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("final", result.stderr)
        # Also without "override": the method still overrides.
        result = self.compile(self.DESCRIPTION % "  unserved", both.replace(" override {}", " {}"))
        self.assertNotEqual(result.returncode, 0)


def compile_flags():
    """The compiler and flags of the generated protocols' unit in the build."""
    with open(os.path.join(BUILD, "compile_commands.json")) as f:
        for entry in json.load(f):
            if entry["file"].endswith("IPCProtocols.cpp"):
                words = shlex.split(entry["command"])
                out = []
                skip = False
                for w in words:
                    if skip:
                        skip = False
                        continue
                    if w in ("-o", "-c"):
                        skip = True
                        continue
                    if w.endswith("ccache"):
                        continue
                    out.append(w)
                return [w for w in out if not w.endswith("IPCProtocols.cpp")]
    raise unittest.SkipTest("no compile command of the generated protocols")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
