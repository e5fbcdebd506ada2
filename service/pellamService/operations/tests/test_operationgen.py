#!/usr/bin/env python3
"""The generator of the operation service's lists (operations/operationgen.py): the project's own
declarations make every list and serve every call of the Operation area, and a declaration that
would break the lists is refused with its file and line."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "service", "pellamService", "operations", "operationgen.py")


def project_declarations():
    out = subprocess.run(["git", "ls-files", "*.operations"], cwd=ROOT, capture_output=True, text=True, check=True)
    return [os.path.join(ROOT, p) for p in out.stdout.split()]


def ipc_description():
    areas = os.path.join(ROOT, "core", "IPC", "areas")
    return [os.path.join(ROOT, "DeviceFoundation", "DeviceFoundation.ipc")] + sorted(
        os.path.join(areas, name) for name in os.listdir(areas) if name.endswith(".ipc"))


def run(*args):
    return subprocess.run([sys.executable, GENERATOR, *args], capture_output=True, text=True)


class OperationGenTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def declaration(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        return path

    def service(self, declarations):
        return run("service", self.tmp.name, *ipc_description(), "--", *declarations)

    def read(self, name):
        with open(os.path.join(self.tmp.name, name), encoding="utf-8") as f:
            return f.read()

    def test_the_projects_declarations_serve_every_call_and_make_every_queue_method(self):
        result = self.service(project_declarations())
        self.assertEqual(result.returncode, 0, result.stderr)
        methods = self.read("OperationQueueMethods.h")
        for name in ("queueBackupForDevice", "queueMap", "queueSoftware", "queueSyncUploadForDevice",
                     "queueDeviceAttached", "continueRequiredSoftware"):
            self.assertIn(f" {name}(", methods)
        adapter = self.read("OperationCallsAdapter.cpp")
        self.assertIn('queueForDevice("startBackupForDevice", unitID, Record::Managed', adapter)
        self.assertIn('queueForDevice("startReadWifiSettings", unitID, Record::Full', adapter)
        self.assertIn('queueForCard("startUpdatableSdCardMapUpdate"', adapter)

    def test_a_token_table_writes_numbers_as_numbers_and_each_part_once(self):
        path = self.declaration("Things.operations", """\
            operation ThingOperation
              token thing(quint32 unitID, const QString& name, const QString& guid = newGuid())
                  = "Thing-{unitID}-{name}-{guid}" kOperationTypeFileRead
            """)
        result = run("tokens", path, os.path.join(self.tmp.name, "T.h"), os.path.join(self.tmp.name, "T.cpp"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("OperationToken thing(quint32 unitID, const QString& name, const QString& guid = newGuid());",
                      self.read("T.h"))
        self.assertIn('QStringLiteral("Thing-%1-%2-%3").arg(QString::number(unitID), name, guid), '
                      "kOperationTypeFileRead", self.read("T.cpp"))

    def test_refusals_name_the_declaration_that_breaks_the_lists(self):
        things = self.declaration("Things.operations", """\
            operation ThingOperation
              token thing(quint32 unitID) = "Backup-{unitID}" kOperationTypeFileRead
            """)
        cases = [
            # Another operation's identifiers start the same way: two tokens could be equal.
            ([things], "two operations' tokens could be equal"),
            # A call the area does not have.
            ([self.declaration("Calls.operations", """\
                operation ThingOperation
                  call startThing: unit unitID = service.queueThing(record)
                """)], "serves no call startThing:"),
            # A call no declaration serves.
            (None, "no declaration serves startBackupForDevice:"),
            # A queue method that two families declare.
            ([self.declaration("Twice.operations", """\
                operation TwiceOperation
                  queue queueBackupForDevice(const DevicePtr& device) = queueFileOperation<TwiceOperation>(service, device)
                """)], "queueBackupForDevice is also declared at"),
        ]
        project = project_declarations()
        backup = [p for p in project if p.endswith("Backup.operations")]
        for extra, expected in cases:
            with self.subTest(expected=expected):
                declarations = [p for p in project if p not in backup] if extra is None else project + extra
                result = self.service(declarations)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(expected, result.stderr)
                if extra is not None:
                    self.assertIn(os.path.relpath(extra[0], ROOT) + ":", result.stderr)
                if extra == [things]:
                    self.assertIn("service/pellamService/operations/backup/Backup.operations:", result.stderr)

    def test_a_percent_sign_in_an_identifier_is_refused(self):
        # It would be taken for one of the identifier's parts.
        path = self.declaration("Percent.operations", """\
            operation PercentOperation
              token percent(quint32 unitID) = "Percent%1-{unitID}" kOperationTypeFileRead
            """)
        result = run("tokens", path, os.path.join(self.tmp.name, "P.h"), os.path.join(self.tmp.name, "P.cpp"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Percent.operations:2: an identifier holds no '%'", result.stderr)

    def test_a_line_that_is_no_entry_is_refused_with_its_line(self):
        path = self.declaration("Broken.operations", """\
            operation BrokenOperation
              queued queueBroken(const DevicePtr& device) = nothing
            """)
        result = run("tokens", path, os.path.join(self.tmp.name, "B.h"), os.path.join(self.tmp.name, "B.cpp"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Broken.operations:2: an operation's line is token, queue, method or call", result.stderr)


if __name__ == "__main__":
    unittest.main()
