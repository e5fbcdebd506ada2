#!/usr/bin/env python3
"""The source check's own tests: small trees with one fault each, checked by the real scripts."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

LAYERS = """\
0 platform
1 core
2 service
above tests tools
waiting core service/Old.h   a change under way
"""


def run(script, root, *args):
    env = dict(os.environ, OSTREL_SOURCE_ROOT=root)
    # Not a git checkout: the scripts walk the folder.
    result = subprocess.run([sys.executable, os.path.join(SCRIPTS, script), *args], env=env, capture_output=True,
                            text=True, cwd=root)
    return result.returncode, result.stdout


class Tree:
    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        self.files = {"scripts/layers.txt": LAYERS, **files}
        for path, text in self.files.items():
            full = os.path.join(self.dir.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))

    def __enter__(self):
        return self.dir.name

    def __exit__(self, *exc):
        self.dir.cleanup()


class IncludeGraphTest(unittest.TestCase):
    def check(self, files):
        with Tree(files) as root:
            return run("source-graph.py", root)

    def test_includes_down_and_within_a_layer_pass(self):
        status, out = self.check({
            "platform/Log.h": "#pragma once\n",
            "core/A.h": '#include "platform/Log.h"\n',
            "core/B.cpp": '#include "A.h"\n#include "core/A.h"\n',
            "service/Old.h": "#pragma once\n",
            "core/Waits.h": '#include "service/Old.h"\n',
            "core/tests/T.cpp": '#include "service/Old.h"\n#include "tools/Fake.h"\n',
            "tools/Fake.h": '#include "service/Old.h"\n',
        })
        self.assertEqual(status, 0, out)
        self.assertIn("waits (scripts/layers.txt:5)", out)

    def test_an_include_into_a_higher_layer_is_a_finding_with_its_fix(self):
        status, out = self.check({
            "platform/Log.cpp": '#include "core/A.h"\n',
            "core/A.h": "#pragma once\n",
            "service/Old.h": "#pragma once\n",
            "core/W.h": '#include "service/Old.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("platform/Log.cpp:1: platform (layer 0) includes core/A.h of a layer above it", out)
        self.assertIn("fix: move the code both need down", out)

    def test_an_include_through_another_librarys_include_folder_is_checked(self):
        status, out = self.check({
            "platform/Log.cpp": '#include "IO/Link.h"\n',
            "core/libs/IO/Link.h": "#pragma once\n",
            "core/Uses.cpp": '#include "IO/Link.h"\n#include "Link.h"\n',
            "service/Old.h": "#pragma once\n",
            "core/W.h": '#include "service/Old.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("platform/Log.cpp:1: platform (layer 0) includes core/libs/IO/Link.h of a layer above it", out)
        self.assertNotIn("core/Uses.cpp", out)

    def test_library_code_never_includes_test_code_and_stale_waiting_lines_go(self):
        status, out = self.check({
            "core/A.cpp": '#include "tools/Fake.h"\n',
            "tools/Fake.h": "#pragma once\n",
            "service/Old.h": "#pragma once\n",
        })
        self.assertEqual(status, 1)
        self.assertIn("core/A.cpp:1: core (layer 1) includes test code tools/Fake.h", out)
        self.assertIn("scripts/layers.txt:5: nothing in core uses service/Old.h any more", out)


class RoomsTest(unittest.TestCase):
    """Folders of one "together" line are one room; features on one line never include each other;
    trees on an "apart" line never use each other."""

    LAYERS = """\
0 platform
1 service
1 together app/Shared app/Util
2 app/FeatureA app/FeatureB
3 app
apart app service
above tests
"""

    def check(self, files):
        with Tree({**files, "scripts/layers.txt": self.LAYERS}) as root:
            return run("source-graph.py", root)

    def test_a_room_of_several_folders_and_features_that_use_only_it_pass(self):
        status, out = self.check({
            "platform/Log.h": "#pragma once\n",
            "app/Util/Helpers.h": '#include "app/Shared/Page.h"\n',
            "app/Shared/Page.h": '#include "app/Util/Helpers.h"\n#include "platform/Log.h"\n',
            "app/FeatureA/PageA.cpp": '#include "app/Shared/Page.h"\n',
            "app/FeatureB/PageB.cpp": '#include "app/Util/Helpers.h"\n',
            "app/Shell.cpp": '#include "app/FeatureA/PageA.h"\n#include "app/FeatureB/PageB.h"\n',
            "app/FeatureA/PageA.h": "#pragma once\n",
            "app/FeatureB/PageB.h": "#pragma once\n",
        })
        self.assertEqual(status, 0, out)

    def test_a_feature_that_includes_another_and_a_tree_kept_apart_are_findings(self):
        status, out = self.check({
            "app/FeatureA/PageA.cpp": '#include "app/FeatureB/PageB.h"\n',
            "app/FeatureB/PageB.h": "#pragma once\n",
            "app/Shared/Page.cpp": '#include "service/Engine.h"\n#include "app/FeatureA/PageA.h"\n',
            "app/FeatureA/PageA.h": "#pragma once\n",
            "service/Engine.h": "#pragma once\n",
        })
        self.assertEqual(status, 1)
        self.assertIn("app/FeatureA/PageA.cpp:1: app/FeatureA (layer 2) includes app/FeatureB/PageB.h of a folder "
                      "beside it, app/FeatureB (layer 2)", out)
        self.assertIn("app/Shared/Page.cpp:1: app/Shared (layer 1) includes service/Engine.h of service, which app "
                      "never uses", out)
        self.assertIn("app/Shared/Page.cpp:2: app/Shared (layer 1) includes app/FeatureA/PageA.h of a layer above it",
                      out)


    def test_a_folder_beside_listed_features_must_have_its_own_line(self):
        layers = "0 platform\n1 app/UI/Shared\n2 app/UI/FeatureA\n3 app\nabove tests\n"
        files = {
            "app/UI/Shell.cpp": '#include "app/UI/FeatureA/PageA.h"\n',
            "app/UI/FeatureA/PageA.h": '#include "app/UI/Shared/Page.h"\n',
            "app/UI/Shared/Page.h": "#pragma once\n",
            "app/UI/FeatureB/PageB.cpp": '#include "app/UI/FeatureA/PageA.h"\n',
            "app/UI/FeatureB/Inner/Row.h": "#pragma once\n",
            "app/UI/tests/PageTest.cpp": '#include "app/UI/FeatureA/PageA.h"\n',
        }
        with Tree({**files, "scripts/layers.txt": layers}) as root:
            status, out = run("source-graph.py", root)
        self.assertEqual(status, 1)
        self.assertIn("app/UI/FeatureB stands beside the folders scripts/layers.txt names in app/UI", out)
        self.assertEqual(out.count("stands beside"), 1, out)

class SourceRulesTest(unittest.TestCase):
    def check(self, files, baseline=""):
        with Tree({**files, "scripts/source-baseline.txt": baseline}) as root:
            return run("source-rules.py", root)

    def test_bare_error_numbers_are_findings_and_named_codes_are_not(self):
        status, out = self.check({"core/A.cpp": """\
            Error a() { return Error::errorWithDomain(QString::fromLatin1(kDomain), 5, text); }
            bool b(const Error& e) { return e.code() == 204; }
            void c(const Error& e) {
              const qint64 code = e.code();
              switch (code) {
                case 2: break;
              }
            }
            Error d() { return Error::errorWithDomain(QString::fromLatin1(kDomain), kNamedError, text); }
            bool f(const Error& e) { return e.is(kDomain, kNamedError); }
            """})
        self.assertEqual(status, 1)
        self.assertIn("core/A.cpp:1: an Error made with the number 5", out)
        self.assertIn("core/A.cpp:2: an error code compared with the number 204", out)
        self.assertIn("core/A.cpp:6: an error code switched on the number 2", out)
        self.assertNotIn("A.cpp:9", out)
        self.assertNotIn("A.cpp:10", out)

    def test_comments_that_give_error_numbers_are_findings_and_other_codes_are_not(self):
        status, out = self.check({"core/B.h": """\
            // Null, with error 701 when no link can be made.
            // Reported as errors 800-808 of "DeviceErrorDomain".
            // Fails at once (domain "ServerRequest", code 1) naming the value.
            // Whatever the bytes, the readers fail with code 212 and never crash.
            // Null, with kDeviceErrorNoLink when no link can be made.
            // "Accept" (end code 1) and "Cancel" (end code 0); the program ends with exit code 2.
            // Waits for 500 ms after an error; the usage-telemetry event code 1.
            """})
        self.assertEqual(status, 1)
        for line, number in ((1, 701), (2, 800), (3, 1), (4, 212)):
            self.assertIn(f"core/B.h:{line}: a comment that gives the error number {number}", out)
        for line in (5, 6, 7):
            self.assertNotIn(f"B.h:{line}:", out)

    def test_functions_that_return_their_error_are_held_to_the_baseline(self):
        files = {"core/A.h": """\
            std::optional<Error> write(const QString& path);
            Expected<QString> read(const QString& path);
            bool save(const QString& path, Error* error = nullptr);
            """}
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("core/A.h:1: a function that returns its error", out)
        self.assertIn("core/A.h:2: a function that returns its error", out)
        self.assertNotIn("core/A.h:3", out)
        status, out = self.check(files, "error-result core/A.h 2\n")
        self.assertEqual(status, 0, out)
        status, out = self.check(files, "error-result core/A.h 3\n")
        self.assertEqual(status, 0, out)
        self.assertIn("lower its count", out)

    def test_a_name_for_an_error_result_type_counts_too(self):
        status, out = self.check({
            "core/Queue.h": """\
                using TokenResult = Expected<Token>;
                TokenResult queueOne(const Device& device);
                """,
            "core/Queue.cpp": """\
                Queue::TokenResult Queue::queueOne(const Device& device) { return TokenResult(token); }
                """})
        self.assertEqual(status, 1)
        self.assertIn("core/Queue.h:2: a function that returns its error", out)
        self.assertIn("core/Queue.cpp:1: a function that returns its error", out)
        self.assertNotIn("core/Queue.h:1:", out)

    def test_waits_on_the_clock_in_tests_are_findings_that_name_the_helpers(self):
        files = {
            "client/tests/PageTest.cpp": """\
                void a() { QTest::qWait(200); }
                void b() { std::this_thread::sleep_for(20ms); }
                void c() { QThread::msleep(5); usleep(100); }
                void d() { QTimer::singleShot(UIConstants::scaledMilliseconds(0.2), [] {}); }
                void e() { QTimer::singleShot(0, &window, [] {}); }
                void f() { ostrel::test::waitUntil([] { return done; }); QTest::qWaitFor([] { return done; }); }
                void g() { QTimer::singleShot(0, [] {}); }  // QTest::qWait(10) in a comment
                """,
            # Outside test code a timer or a sleep is the program's own business.
            "client/UI/Page.cpp": "void h() { QTimer::singleShot(500, this, [] {}); ::sleep(1); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 4):
            self.assertIn(f"client/tests/PageTest.cpp:{line}: a wait on the clock", out)
        self.assertEqual(out.count("client/tests/PageTest.cpp:3: a wait on the clock"), 2)
        for line in (5, 6, 7):
            self.assertNotIn(f"PageTest.cpp:{line}:", out)
        self.assertNotIn("Page.cpp:1", out)
        self.assertIn("ostrel::test::waitUntil", out)
        self.assertIn("ostrel::uitest::TestClock", out)
        status, out = self.check(files, "timed-wait client/tests/PageTest.cpp 5  # a reason\n")
        self.assertEqual(status, 0, out)
        status, out = self.check(files, "timed-wait client/tests/PageTest.cpp 4  # one fewer than there are\n")
        self.assertEqual(status, 1)
        self.assertIn("5 waits on the clock, scripts/source-baseline.txt allows 4", out)

    def test_a_dialog_ends_only_through_end_dialog(self):
        files = {
            "client/UI/Sheet.cpp": """\
                void Sheet::ok() { done(QDialog::Accepted); }
                void Sheet::later() { mWindow->done(2); }
                void Sheet::wire() { connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject); }
                void Sheet::close() {
                  accept();
                }
                void View::go() { NotificationCenter::defaultCenter().post(QString::fromLatin1(kCloseCustomModalWindow), 1); }
                void Sheet::end() { endDialog(this, 1); }
                void Sheet::fetch() { query([done](int n) { done(n); }); }
                """,
            # The one function itself, and the tests that answer a sheet as a user would.
            "client/Util/WidgetHelpers.cpp": "void endDialog(QWidget* w, int code) { dialog->done(code); }\n",
            "client/tests/SheetTest.cpp": "void f() { sheet->done(1); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 3, 5, 7):
            self.assertIn(f"client/UI/Sheet.cpp:{line}: a dialog ended by hand", out)
        for line in (8, 9):
            self.assertNotIn(f"Sheet.cpp:{line}:", out)
        self.assertNotIn("WidgetHelpers.cpp", out)
        self.assertNotIn("SheetTest.cpp", out)
        self.assertIn("endDialog(dialog, code)", out)

    def test_a_question_never_waits_for_its_answer(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::remove() { if (DialogRunner::shared().runAlert(alert, this) == 1) go(); }
                void Page::open() { mWindow->exec(); }
                void Page::wait() { QEventLoop loop; loop.exec(); }
                void Page::pump() { QCoreApplication::processEvents(); }
                void Page::pick() { QFileDialog::getOpenFileName(this); }
                void Page::tell() { QMessageBox::warning(this, title, text); }
                void Page::ask() { DialogRunner::shared().ask(alert, this, [this](int button) { go(button); }); }
                void Page::show() { DialogRunner::shared().open(window, this); }
                """,
            # The program's own loop, and the tests that run a window as a user would.
            "client/main.cpp": "int main() { return OstrelApplication::exec(); }\n",
            "client/tests/PageTest.cpp": "void f() { window.exec(); QCoreApplication::processEvents(); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 3, 4, 5, 6):
            self.assertIn(f"client/UI/Page.cpp:{line}: a question that waits for its answer", out)
        for line in (7, 8):
            self.assertNotIn(f"Page.cpp:{line}:", out)
        self.assertNotIn("main.cpp", out)
        self.assertNotIn("PageTest.cpp", out)
        self.assertIn("ask(alert, this, [this](int button)", out)
        status, out = self.check(files, "nested-loop client/UI/Page.cpp 7  # a reason\n")
        self.assertEqual(status, 0, out)

    def test_a_loop_named_through_its_class_and_qts_static_menu_wait_too(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::menu() { if (QAction* a = QMenu::exec(actions, QCursor::pos())) go(a); }
                void Page::base() { mWindow->QDialog::exec(); }
                void Page::spaced() { QMenu :: exec(actions, pos, nullptr, this); }
                void Page::popup() { mMenu->popup(QCursor::pos()); mWindow->QDialog::open(); }
                """,
            # The program's own loop.
            "client/main.cpp": "int main() { return QApplication::exec(); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 3):
            self.assertIn(f"client/UI/Page.cpp:{line}: a question that waits for its answer", out)
        self.assertEqual(out.count("client/UI/Page.cpp:2:"), 1, out)
        self.assertNotIn("Page.cpp:4:", out)
        self.assertNotIn("main.cpp", out)

    def test_a_file_is_written_only_through_the_whole_file_helper(self):
        files = {
            "platform/PropertyList.cpp": """\
                bool write(const QString& path) { QSaveFile f(path); return f.commit(); }
                bool move() { return ::rename(from, to) == 0; }
                void b() { std::filesystem::rename(part, target, ec); QFile::rename(a, b); part.rename(b); }
                void c() { QFile f(p); f.open(QIODevice::WriteOnly | QIODevice::Truncate); ::open(p, O_WRONLY | O_TRUNC); }
                void d() { platform::WholeFile::write(path, data, &error); renamed(x); mRenameHook(); }
                """,
            # The helper itself, the libraries without Qt and test code are not held to it.
            "platform/WholeFile.cpp": "bool c() { return ::rename(t, p) == 0; }\n",
            "external/usb-io/Save.cpp": "bool c() { return std::rename(t, p) == 0; }\n",
            "core/tests/T.cpp": "void f() { QSaveFile s(p); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("platform/PropertyList.cpp:1: a file written by hand (QSaveFile)", out)
        self.assertIn("platform/PropertyList.cpp:2: a file written by hand (::rename(", out)
        self.assertEqual(out.count("platform/PropertyList.cpp:3: a file written by hand"), 3)
        self.assertEqual(out.count("platform/PropertyList.cpp:4: a file written by hand"), 2)
        self.assertNotIn("PropertyList.cpp:5:", out)
        for other in ("WholeFile.cpp", "Save.cpp", "T.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("fix: write the file through platform::WholeFile", out)
        status, out = self.check(files, "whole-file platform/PropertyList.cpp 7  # a reason\n")
        self.assertEqual(status, 0, out)

    def test_a_devices_file_is_reached_only_from_its_volumes_root(self):
        files = {
            # An operation that opens the card's database and files by their paths.
            "service/pellamService/operations/marine/Charts.cpp": """\
                bool Charts::open(const QString& card) {
                  sqlite3_open_v2(QFile::encodeName(card + "/Dodoze/Charts/manifest.db"), &db, flags, nullptr);
                  QFile settings(card + "/Dodoze/Settings.fit");
                  QDir().mkpath(card + "/Dodoze"); ::rename(work, final);
                  const int fd = ::open(path, O_RDONLY);
                  return QFile::encodeName(card).isEmpty() || QFile::exists(card);
                }
                """,
            "service/pellamService/hunting/Sounds.cpp": "void Sounds::write() { std::filesystem::remove(p); }\n",
            # A computer's file of the allow-list, once, and a call more than it allows.
            "service/pellamService/updates/firmware/Prepare.cpp": """\
                std::optional<QString> copyStripped(const QString& source) {
                  Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY));
                  return {};
                }
                void other(const QString& p) { QFile::remove(p); }
                """,
            "scripts/device-files-allowed.txt": (
                "service/pellamService/updates/firmware/Prepare.cpp copyStripped 1  # the computer's firmware cache\n"),
            # The device I/O itself, a Qt resource, test code and the rest of the program are not held to it.
            "DeviceLib/DeviceIO/Volume.cpp": "int Volume::open() { return ::open(path, O_PATH); }\n",
            "DeviceLib/Detection/Defaults.cpp": 'QByteArray d() { QFile r(QStringLiteral(":/devicelib/d.xml")); }\n',
            "service/pellamService/operations/tests/T.cpp": "void f() { QFile f(volume + \"/x\"); }\n",
            "client/UI/Page.cpp": "void f() { QFile f(path); }\n",
        }
        with Tree(files) as root:
            status, out = run("source-rules.py", root)
        self.assertEqual(status, 1)
        charts = "service/pellamService/operations/marine/Charts.cpp"
        self.assertIn(f"{charts}:2: a file reached by its path in device code (sqlite3_open_v2(, in Charts::open)", out)
        self.assertIn(f"{charts}:3: a file reached by its path in device code (QFile settings(, in Charts::open)", out)
        self.assertEqual(out.count(f"{charts}:4: a file reached by its path"), 2, out)
        self.assertIn(f"{charts}:5: a file reached by its path in device code (::open(", out)
        self.assertNotIn(f"{charts}:6:", out)
        self.assertIn("Sounds.cpp:1: a file reached by its path in device code (std::filesystem::", out)
        self.assertNotIn("Prepare.cpp:2", out)
        self.assertIn("Prepare.cpp:5: a file reached by its path in device code (QFile::remove(, in other)", out)
        for other in ("Volume.cpp", "Defaults.cpp", "T.cpp", "Page.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("fix: reach a device's file from its volume's root (DeviceLib/DeviceIO", out)

        # A second call in the allowed function is one more than its count; a line without its
        # reason is refused; a count above the calls is told.
        files["service/pellamService/updates/firmware/Prepare.cpp"] = files[
            "service/pellamService/updates/firmware/Prepare.cpp"].replace(
                "O_RDONLY));\n", "O_RDONLY));\n" + " " * 18 + "::rename(a, b);\n")
        files["scripts/device-files-allowed.txt"] += "service/pellamService/hunting/Sounds.cpp Sounds::write 2\n"
        files["scripts/device-files-allowed.txt"] += "DeviceLib/Detection/Defaults.cpp d 1  # stale\n"
        with Tree(files) as root:
            status, out = run("source-rules.py", root)
        self.assertEqual(status, 1)
        self.assertIn("Prepare.cpp:2: a file reached by its path in device code (::open(, in copyStripped)", out)
        self.assertIn("Prepare.cpp:3: a file reached by its path in device code (::rename(, in copyStripped)", out)
        self.assertIn("scripts/device-files-allowed.txt:2: expected 'FILE FUNCTION COUNT  # reason'", out)
        self.assertIn("scripts/device-files-allowed.txt:3: note: d of DeviceLib/Detection/Defaults.cpp makes 0 now", out)

    def test_a_text_is_filled_only_through_fill_placeholders(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::a() { label->setText(text("Body").replace(QLatin1String("%@"), model)); }
                void Page::b() { label->setText(fillFormat(text("Body"), {model})); }
                void Page::c() { label->setText(formatted("Body", model)); }
                void Page::d() { label->setText(UpdateUtilities::format(QStringLiteral("Body"), {model})); }
                void Page::e() { label->setText(UpdateUtilities::formatText(body, {model})); }
                void Page::f() { label->setText(QString(body).replace("%@", model)); }
                void Page::g() { label->setText(fillPlaceholders(text("Body"), {model})); }
                void Page::h() { label->setText(fillText(QStringLiteral("Body"), {model, model})); }
                void Page::i() { name = name.replace(QLatin1String("_"), QLatin1String(" ")); }
                void Page::j() { label->setText(formattedDuration(ms)); }  // not .replace("%@", x)
                """,
            # The one function itself, and tests that build the text they expect.
            "client/Util/WidgetHelpers.cpp": "QString fillPlaceholders(const QString& f, const QStringList& a);\n",
            "client/tests/PageTest.cpp": "void f() { EXPECT_EQ(t, text(\"Body\").replace(\"%@\", \"x\")); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in range(1, 7):
            self.assertIn(f"client/UI/Page.cpp:{line}: a text's places filled by hand", out)
        for line in range(7, 11):
            self.assertNotIn(f"Page.cpp:{line}:", out)
        self.assertNotIn("WidgetHelpers.cpp", out)
        self.assertNotIn("PageTest.cpp", out)
        self.assertIn("fillPlaceholders(format, {arguments})", out)
        status, out = self.check(files, "placeholder-fill client/UI/Page.cpp 6  # a reason\n")
        self.assertEqual(status, 0, out)

    def test_an_origin_is_checked_only_through_is_same_origin(self):
        files = {
            "client/UI/Web.cpp": """\
                bool a(const QUrl& u, const QUrl& b) { return u.host().compare(b.host(), Qt::CaseInsensitive) == 0; }
                bool b(const QUrl& u, const QUrl& b) { return u.host() == b.host() && u.port(443) == b.port(443); }
                bool c(const QUrl& u) { return u.host() != base()->host(); }
                bool d(const QUrl& u, const QUrl& b) { return isSameOrigin(u, b); }
                bool e(const QUrl& u) { return u.host().compare(QLatin1String("localhost")) == 0; }
                """,
            "core/Shared/Query/WebOrigin.cpp": "bool f(const QUrl& a, const QUrl& b) { return a.host() == b.host(); }\n",
            "client/tests/WebTest.cpp": "void g() { EXPECT_EQ(a.host(), b.host()); EXPECT_TRUE(a.host() == b.host()); }\n",
            "core/Web.cpp": "bool h(const QUrl& a, const QUrl& b) { return a.host() == b.host(); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 3):
            self.assertIn(f"client/UI/Web.cpp:{line}: an origin compared by hand", out)
        for line in (4, 5):
            self.assertNotIn(f"Web.cpp:{line}:", out)
        for other in ("WebOrigin.cpp", "WebTest.cpp", "core/Web.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("isSameOrigin(address, other)", out)

    def test_a_step_title_is_made_only_by_step_title(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::a() { title->setText(fillText(QStringLiteral("StepTitleFormat"), {"1", "2", word})); }
                void Page::b() { title->setText(stepTitle(delegate(), word)); }
                """,
            "client/UI/Shared/WizardDelegate.cpp": "QString f() { return fillText(QStringLiteral(\"StepTitleFormat\"), {}); }\n",
            "client/tests/PageTest.cpp": "void g() { EXPECT_EQ(t, fillText(QStringLiteral(\"StepTitleFormat\"), {})); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("client/UI/Page.cpp:1: a step title made by hand", out)
        self.assertNotIn("Page.cpp:2:", out)
        self.assertNotIn("WizardDelegate.cpp", out)
        self.assertNotIn("PageTest.cpp", out)
        self.assertIn("stepTitle(wizard, title)", out)

    def test_a_page_is_opened_only_through_its_door(self):
        files = {
            "client/UI/Hub/Hub.cpp": """\
                void Hub::a() { push(PageFactory::createPage(QStringLiteral("ChartsViewController"), context)); }
                void Hub::b() { sheet = PageFactory::createWindow(name, window(), {{"unitId", unit}}); }
                QWidget* make(const QVariantMap& arguments) { return new Page(arguments.value("unitId").toUInt()); }
                void Hub::c() { push(doors::open<doors::ChartsPage>(context, {.newPartNumbers = parts})); }
                QWebEnginePage* createWindow(WebWindowType) override { return new Page(profile()); }
                void Hub::d() { if (PageFactory::isWindowAvailable(QStringLiteral("EditNicknameWindowController"))) add(); }
                void Hub::e() { if (doors::isAvailable<doors::EditNicknameWindow>()) add(); }
                """,
            "client/UI/Shared/PageFactory.cpp": "QWidget* PageFactory::createPage(const QString& n) { return PageFactory::createPage(n, {}); }\n",
            "client/tests/HubTest.cpp": "void g() { page = PageFactory::createPage(QStringLiteral(\"Hub\"), {}); a = arguments.value(\"x\"); }\n",
            "core/Args.cpp": "int h(const QVariantMap& arguments) { return arguments.value(\"x\").toInt(); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 3, 6):
            self.assertIn(f"client/UI/Hub/Hub.cpp:{line}: a page opened or read by name", out)
        for line in (4, 5, 7):
            self.assertNotIn(f"Hub.cpp:{line}:", out)
        for other in ("PageFactory.cpp", "HubTest.cpp", "core/Args.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("doors::open<Door>", out)
        self.assertIn("doors::isAvailable<Door>()", out)
        status, out = self.check(files, "page-by-name client/UI/Hub/Hub.cpp 4  # a reason\n")
        self.assertEqual(status, 0, out)
    def test_a_removed_device_s_tokens_are_forgotten_by_the_service_only(self):
        files = {
            "client/UI/Pod.cpp": """\
                void Pod::remove() {
                  if (service) service->deleteDevice(unit, true);
                  oauthUtil.deleteInfoForDevice(unit, nullptr);
                  oauthUtil.deleteItInfoForKey(QString::number(unit), nullptr);
                }
                void Pod::signOut() { oauthUtil.deleteInfoForDevice(unit, nullptr); }
                """,
            "client/UI/Hub.cpp": """\
                void Hub::remove() {
                  service->deleteDevice(unit, false);
                  banners->post(word);
                }
                """,
            "service/Actions.cpp": "void A::deleteDevice(quint32 u) { tokens.deleteInfoForDevice(u, nullptr); }\n",
            "client/tests/PodTest.cpp": "void t() { fake.deleteDevice(1, true); util.deleteInfoForDevice(1, nullptr); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("client/UI/Pod.cpp:3: a removed device's token deleted by hand", out)
        self.assertIn("client/UI/Pod.cpp:4: a removed device's token deleted by hand", out)
        for other in ("Pod.cpp:6:", "Hub.cpp", "Actions.cpp", "PodTest.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("DeviceActions::deleteDevice", out)

    def test_the_way_back_to_the_dashboard_is_pop_to_home(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::a() { nav->popToKindOfViewController(DashboardViewController::staticMetaObject, true); }
                void Page::b() { nav->priorityPopToKindOfViewController({&X::staticMetaObject, &DashboardViewController::staticMetaObject}, true); }
                void Page::c() {
                  for (QWidget* page : nav->viewControllers())
                    if (PageStackController::pageName(page) == QLatin1String("DashboardViewController")) {
                      nav->popToViewController(page, true);
                      return;
                    }
                }
                void Page::d() { nav->popToHome(true); }
                bool Page::e() { return PageStackController::pageName(top) == QLatin1String("DashboardViewController"); }
                void Page::f() { nav->popToKindOfViewController(kDashboardPageKind, true); }
                void Page::g() { nav->priorityPopToKindsNamed({kChartsPageKind, kDashboardPageKind}, true); }
                """,
            "client/UI/Shared/NavigationController.cpp": "L N::popToHome(bool a) { return popToKindOfViewController(kDashboardPageKind, a); }\n",
            "client/tests/PageTest.cpp": "void t() { nav.popToKindOfViewController(DashboardViewController::staticMetaObject, false); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("client/UI/Page.cpp:1: a way back to the dashboard by its class or kind", out)
        self.assertIn("client/UI/Page.cpp:2: a way back to the dashboard by its class or kind", out)
        self.assertIn("client/UI/Page.cpp:5: a way back to the dashboard found by its name", out)
        self.assertIn("client/UI/Page.cpp:12: a way back to the dashboard by its class or kind", out)
        for other in ("Page.cpp:10:", "Page.cpp:11:", "Page.cpp:13:", "NavigationController.cpp", "PageTest.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("popToHome(animated)", out)

    def test_a_page_listens_through_a_listener_registration(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::viewWillAppear(bool) { mClient.registerListener(mListener); }
                void Page::viewWillDisappear(bool) { mClient.unregisterListener(mListener.get()); }
                void Page::show() { mListening.start(); }
                """,
            "client/UI/Util/ListenerRegistration.cpp": "void L::start() { mClient.registerListener(mListener); }\n",
            "client/IPC/Operation.cpp": "void O::run() { mClient.registerListener(self); }\n",
            "client/tests/PageTest.cpp": "void t() { fake.registerListener(listener); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("client/UI/Page.cpp:1: a listener paired by hand", out)
        self.assertIn("client/UI/Page.cpp:2: a listener paired by hand", out)
        # Outside the pages too: one rule for the whole interface.
        self.assertIn("client/IPC/Operation.cpp:1: a listener paired by hand", out)
        for other in ("Page.cpp:3:", "ListenerRegistration.cpp", "PageTest.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("ListenerRegistration", out)

    def test_a_result_is_read_by_name_only_inside_its_own_part(self):
        files = {
            "scripts/layers.txt": "7 client/UI/Hub client/UI/SSO\n",
            "client/UI/SSO/Sheet.cpp": 'void S::done() { setProperty("customerId", id); }\nvoid S::close() {}\n'
                                       "class Sheet {};\n",
            "client/UI/SSO/Sheet.h": "class SsoSheet : public QDialog {\n  void close();\n};\n",
            "client/UI/Hub/Hub.cpp": """\
                void H::ended(QDialog* d) { id = d->property("customerId").toString(); }
                void H::ended2(QDialog* d) { mail = d->property("email").toString(); }
                void H::shut(QObject* o) { QMetaObject::invokeMethod(o, "close"); }
                void H::ask(QWidget* w) { return w->inherits("SsoSheet") || w->inherits("QTabBar"); }
                void H::own() { mSpinner->setProperty("animating", true); a = mSpinner->property("animating"); }
                """,
            "client/tests/HubTest.cpp": 'void t(QDialog* d) { d->setProperty("email", "a@b"); }\n',
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line in (1, 2, 3, 4):
            self.assertIn(f"client/UI/Hub/Hub.cpp:{line}:", out)
        self.assertNotIn("Hub.cpp:5:", out)
        self.assertNotIn("Sheet.cpp", out)
        self.assertIn("StoreSignInSheet", out)

    def test_the_ways_round_a_typed_result_are_found_too(self):
        files = {
            "scripts/layers.txt": "7 client/UI/Hub client/UI/SSO\n",
            "client/UI/SSO/Sheet.h": "class SsoSheet : public QDialog {\n  Q_INVOKABLE void refresh();\n};\n"
                                     'constexpr char kRefresh[] = "refresh";\n',
            "client/UI/SSO/Sheet.cpp": 'void S::build() { setProperty("pageName", n); '
                                       'mOk->setObjectName(QStringLiteral("okButton")); }\n',
            "client/UI/Hub/Hub.cpp": """\
                void H::a(QWidget* w) { setProperty("pageName", x); n = w->property("pageName"); }
                void H::b(QObject* o) { QMetaObject::invokeMethod(o, kRefresh); }
                void H::c(QObject* o) { if (o->metaObject()->indexOfMethod("refresh()") >= 0) go(); }
                void H::d(QObject* o) { if (qstrcmp(o->metaObject()->className(), "SsoSheet") == 0) go(); }
                void H::e(QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("okButton"))->click(); }
                void H::f(QObject* o) {
                  QMetaObject::invokeMethod(
                      o, "returnToList");
                }
                void H::g(QWidget* w) { mRow->setObjectName("row"); w->findChild<QWidget*>("row"); }
                void H::h() { mRow->setProperty("shown", 1); mRow->property("shown"); go(slot); invokeMethod(o, slot); }
                """,
        }
        cases = {
            2: 'another part\'s method called by its name ("refresh")',
            3: 'another part\'s method called by its name ("refresh")',
            4: 'another part\'s class asked for by its name ("SsoSheet")',
            5: 'a child another part names found by its name ("okButton")',
            7: 'a method no part declares called by its name ("returnToList")',
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line, text in cases.items():
            with self.subTest(line=line):
                self.assertIn(f"client/UI/Hub/Hub.cpp:{line}: {text}", out)
        # A unit's own children and properties, and a method named by a variable, pass.
        for line in (6, 8, 10, 11):
            self.assertNotIn(f"Hub.cpp:{line}:", out)
        # The property the hub sets and reads is the hub's: the sign-in sheet's setter is the
        # finding, not the hub's read.
        self.assertNotIn("Hub.cpp:1:", out)
        self.assertIn('client/UI/SSO/Sheet.cpp:1: a property another part owns set by its name ("pageName")', out)
        self.assertEqual(out.count("Sheet.cpp:"), 1, out)

    def test_a_name_a_part_owns_is_blamed_where_another_part_uses_it_too(self):
        # The hub sets and reads its own property, calls its own method by name and finds its own
        # child; the sign-in sheet, changed later, uses the same names.
        hub = {
            "client/UI/Hub/Hub.h": "class Hub : public QWidget {\n  Q_INVOKABLE void refresh();\n};\n",
            "client/UI/Hub/Hub.cpp": """\
                void Hub::a() { mRow->setProperty("shown", true); if (mRow->property("shown").toBool()) go(); }
                void Hub::b() { QMetaObject::invokeMethod(this, "refresh", Qt::QueuedConnection); }
                void Hub::c() { mRow->setObjectName(QStringLiteral("row")); findChild<QWidget*>(QStringLiteral("row")); }
                void Hub::refresh() {}
                """,
        }
        files = {
            **hub,
            "scripts/layers.txt": "7 client/UI/Hub client/UI/SSO\n",
            "client/UI/SSO/Sheet.h": "class Sheet : public QDialog {\n  void refresh();\n};\n",
            "client/UI/SSO/Sheet.cpp": """\
                void Sheet::a() { mBox->setProperty("shown", false); }
                void Sheet::b() { mList->setObjectName(QStringLiteral("row")); }
                void Sheet::c() { label->setText(text("row")); }
                """,
        }
        status, out = self.check(files)
        self.assertEqual(status, 1, out)
        for finding in ('client/UI/SSO/Sheet.cpp:1: a property another part owns set by its name ("shown")',
                        'client/UI/SSO/Sheet.h:2: a method another part calls by its name declared here too ("refresh")',
                        'client/UI/SSO/Sheet.cpp:2: an object name another part finds its own child by given here too '
                        '("row")'):
            self.assertIn(finding, out)
        self.assertNotIn("Hub.cpp", out)
        self.assertNotIn("Sheet.cpp:3:", out)
        # The hub alone: its own names pass.
        status, out = self.check({**hub, "scripts/layers.txt": "7 client/UI/Hub client/UI/SSO\n"})
        self.assertEqual(status, 0, out)

    def test_the_ordinary_forms_round_a_typed_result_are_found_too(self):
        files = {
            "scripts/layers.txt": "7 client/UI/Hub client/UI/SSO\n",
            "client/UI/SSO/Sheet.h": "class SsoSheet : public QDialog {\n signals:\n  void refreshed();\n};\n",
            "client/UI/SSO/Sheet.cpp": 'void S::a() { setProperty("customerId", id); mOk->setObjectName("okButton"); }\n',
            "client/UI/Hub/Hub.cpp": """\
                void H::a(QWidget* w) { w->findChild<QPushButton*>(u"okButton"_s)->click(); }
                void H::b(QWidget* w) { w->findChild<QPushButton*>(QString("okButton"))->click(); }
                void H::c(QObject* o) { if (o->metaObject()->indexOfProperty("customerId") >= 0) go(); }
                void H::d(QObject* o) { if (o->dynamicPropertyNames().contains("customerId")) go(); }
                void H::e(QObject* o) { if (o->metaObject()->indexOfSignal("refreshed()") >= 0) go(); }
                void H::f(QObject* o) { connect(o, SIGNAL(refreshed()), this, SLOT(reload())); }
                void H::g(QObject* o) { if (QLatin1String("SsoSheet") == o->metaObject()->className()) go(); }
                void H::h(QWidget* w) { if (w->objectName() == QLatin1String("okButton")) go(); }
                void H::i(QWidget* w) { if ("okButton"_L1 == w->objectName()) go(); }
                void H::reload() {}
                void H::j(QWidget* w) { if (w->objectName() == mName) go(); connect(o, &S::refreshed, this, &H::reload); }
                """,
        }
        cases = {
            1: 'a child another part names found by its name ("okButton")',
            2: 'a child another part names found by its name ("okButton")',
            3: 'a property its own part never sets read by its name ("customerId")',
            4: 'a property its own part never sets read by its name ("customerId")',
            5: 'another part\'s method called by its name ("refreshed")',
            6: 'another part\'s method called by its name ("refreshed")',
            7: 'another part\'s class asked for by its name ("SsoSheet")',
            8: 'a child another part names found by its name ("okButton")',
            9: 'a child another part names found by its name ("okButton")',
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        for line, text in cases.items():
            with self.subTest(line=line):
                self.assertIn(f"client/UI/Hub/Hub.cpp:{line}: {text}", out)
        # A slot of the hub's own named by SLOT(), a name in a variable and a typed connect pass.
        self.assertEqual(out.count("Hub.cpp:6:"), 1, out)
        self.assertNotIn("Hub.cpp:10:", out)
        self.assertNotIn("Hub.cpp:11:", out)
        self.assertNotIn("Sheet.cpp", out)

    def test_title_levels_and_margin_sets_are_named(self):
        files = {
            "client/UI/Page.cpp": """\
                void Page::a() { setBoldFont(label, 1.3); }
                void Page::b() { frame.title(word, "title", 1.4, Qt::PlainText); }
                void Page::c() { layout->setContentsMargins(24, 20, 24, 16); }
                void Page::d() { frame.margins(margin_set::kDialog); setBoldFont(label, title_level::kPage); }
                void Page::e() { pageLabel(word, this, "plain", 0.0, true); layout->setContentsMargins(0, 0, 0, 0); }
                void Page::f() { layout->setContentsMargins(12, 8, 12, 4); }
                void Page::g() { row->setContentsMargins(QMargins{0, 6, 0, 6}); frame.margins( 1, 2,3 , 4 ); }
                constexpr QMargins kOwnColumn{12, 8, 12, 4};
                void Page::h() { layout->setContentsMargins(kOwnColumn); }
                """,
            "client/Util/Helper.cpp": "void h() { l->setContentsMargins(3, 1, 3, 1); l->setContentsMargins(24, 20, 24, 16); }\n",
            "client/Util/UIConstants.h": "inline constexpr QMargins kDialog{24, 20, 24, 16};\n",
            "client/tests/PageTest.cpp": "void t() { setBoldFont(label, 1.3); l->setContentsMargins(5, 5, 5, 5); }\n",
        }
        status, out = self.check(files)
        self.assertEqual(status, 1)
        self.assertIn("client/UI/Page.cpp:1: a title level written as a number (1.3)", out)
        self.assertIn("client/UI/Page.cpp:2: a title level written as a number (1.4)", out)
        self.assertIn("client/UI/Page.cpp:3: a named margin set written out (24, 20, 24, 16: margin_set::kDialog)", out)
        self.assertIn("client/UI/Page.cpp:6: margins written as numbers (12, 8, 12, 4)", out)
        self.assertIn("client/UI/Page.cpp:7: margins written as numbers (0, 6, 0, 6)", out)
        self.assertIn("client/UI/Page.cpp:7: margins written as numbers (1, 2, 3, 4)", out)
        self.assertIn("client/Util/Helper.cpp:1: a named margin set written out (24, 20, 24, 16: margin_set::kDialog)",
                      out)
        for other in ("Page.cpp:4:", "Page.cpp:5:", "Page.cpp:8:", "Page.cpp:9:", "3, 1, 3, 1", "UIConstants.h:",
                      "PageTest.cpp"):
            self.assertNotIn(other, out)
        self.assertIn("title_level", out)
        self.assertIn("those of one file alone in that file", out)

    def test_bench_and_fuzz_folders_are_lower_case_with_dashes(self):
        status, out = self.check({"bench/fit_decode/Bench.cpp": "int main() {}\n",
                                  "fuzz/ipc-frames/Fuzz.cpp": "int f();\n"})
        self.assertEqual(status, 1)
        self.assertIn("bench/fit_decode: the folder's name is not lower case", out)
        self.assertIn("fix: git mv bench/fit_decode bench/fit-decode", out)
        self.assertNotIn("fuzz/ipc-frames", out)

    def test_a_wait_for_a_programs_first_line_reads_its_standard_output_alone(self):
        status, out = self.check({
            "scripts/run.sh": """\
                # first_line "$LOG_DIR/old.log" in a comment
                "$BIN/adder" >"$LOG_DIR/add.log" 2>&1 &
                first_line "$LOG_DIR/add.log" $! "the adding" >/dev/null
                : >"$LOG_DIR/add.out"
                "$BIN/adder" >"$LOG_DIR/add.out" 2>"$LOG_DIR/add.log" &
                first_line "$LOG_DIR/add.out" $! "the adding" >/dev/null
                port="$(first_line "$LOG_DIR/simulator.out" $! "the simulator")"
                first_line() {
                """,
            "tools/demo/samples.sh": 'x=1; first_line $LOG_DIR/add-$unit.log "$adder" "the adding"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn('scripts/run.sh:3: first_line reads "$LOG_DIR/add.log", not a program\'s standard output', out)
        self.assertIn("tools/demo/samples.sh:1: first_line reads $LOG_DIR/add-$unit.log", out)
        self.assertIn('fix: send the program\'s standard output to FILE.out and its errors to FILE.log', out)
        # A .out that nothing empties before the program starts: an earlier start's line would do.
        self.assertIn('scripts/run.sh:7: first_line reads "$LOG_DIR/simulator.out", which nothing empties', out)
        self.assertIn("fix: put ': >\"$LOG_DIR/simulator.out\"' on a line of its own", out)
        for line in (1, 4, 5, 6, 8):
            self.assertNotIn(f"scripts/run.sh:{line}:", out)


    def test_a_wait_for_a_log_line_needs_the_log_emptied_before(self):
        wait = "until grep -q 'not among' \"$LOG_DIR/forget.log\" 2>/dev/null; do sleep 0.5; done\n"
        status, out = self.check({"scripts/run.sh": "echo start\n", "tools/demo/samples.sh": "x=1\n" + wait})
        self.assertEqual(status, 1)
        self.assertIn('tools/demo/samples.sh:2: waits for a line of "$LOG_DIR/forget.log", which nothing empties', out)
        self.assertIn("fix: put ': >\"$LOG_DIR/forget.log\"' on a line of its own in scripts/run.sh", out)
        # Emptied by the script that sources the demo's scripts, or by the script itself.
        for files in ({"scripts/run.sh": ': >"$LOG_DIR/forget.log"\n', "tools/demo/samples.sh": wait},
                      {"scripts/run.sh": "echo start\n", "tools/demo/samples.sh": ': >"$LOG_DIR/forget.log"\n' + wait},
                      {"scripts/run.sh": "echo start\n", "tools/demo/samples.sh": "# " + wait}):
            status, out = self.check(files)
            self.assertEqual(status, 0, out)


class HeldTestsTest(unittest.TestCase):
    """The tests of a feature that a "held" line names include what their feature may include."""

    LAYERS = ("0 platform\n1 app/UI/Shared\n2 app/UI/FeatureA app/UI/FeatureB\n3 app\n"
              "held app/UI\nabove tests\n")

    def check(self, files, layers=LAYERS):
        with Tree({**files, "scripts/layers.txt": layers}) as root:
            return run("source-graph.py", root)

    # The floor, two features and the shell.
    PARTS = {
        "platform/Log.h": "#pragma once\n",
        "app/UI/Shared/Page.h": "#pragma once\n",
        "app/UI/FeatureA/PageA.h": '#include "app/UI/Shared/Page.h"\n',
        "app/UI/FeatureB/PageB.h": "#pragma once\n",
        "app/Shell.h": "#pragma once\n",
    }

    def test_a_features_tests_include_only_their_feature_the_floor_and_test_code(self):
        files = {
            **self.PARTS,
            "app/tests/support/Fake.h": '#include "app/UI/Shared/Page.h"\n#include "platform/Log.h"\n',
            "app/UI/FeatureA/tests/Fixture.h": '#include "app/tests/support/Fake.h"\n',
            "app/UI/FeatureA/tests/PageATest.cpp": ('#include "app/UI/FeatureA/PageA.h"\n#include "app/UI/Shared/Page.h"\n'
                                                    '#include "platform/Log.h"\n#include "Fixture.h"\n'),
            # Tests outside a feature's folder stay free to use any part.
            "app/tests/ShellTest.cpp": '#include "app/UI/FeatureA/PageA.h"\n#include "app/Shell.h"\n',
        }
        status, out = self.check(files)
        self.assertEqual(status, 0, out)

        cases = [
            ("app/UI/FeatureB/PageB.h", "app/UI/FeatureA/tests/PageATest.cpp:1: the tests of app/UI/FeatureA "
             "(layer 2) include app/UI/FeatureB/PageB.h of a folder beside it, app/UI/FeatureB (layer 2)"),
            ("app/Shell.h", "app/UI/FeatureA/tests/PageATest.cpp:1: the tests of app/UI/FeatureA (layer 2) include "
             "app/Shell.h of a layer above it, app (layer 3)"),
        ]
        for target, finding in cases:
            with self.subTest(target=target):
                status, out = self.check({**files, "app/UI/FeatureA/tests/PageATest.cpp": f'#include "{target}"\n'})
                self.assertEqual(status, 1, out)
                self.assertIn(finding, out)
                self.assertIn("fix: test app/UI/FeatureA through what it uses itself", out)
                # A waiting line lets the arrow stand until the change under way removes it.
                waiting = f"{self.LAYERS}waiting app/UI/FeatureA/tests {target}\n"
                status, out = self.check({**files, "app/UI/FeatureA/tests/PageATest.cpp": f'#include "{target}"\n'},
                                         waiting)
                self.assertEqual(status, 0, out)
                self.assertIn("waits (scripts/layers.txt:7)", out)

        # Without the "held" line a feature's tests are test code like any other.
        status, out = self.check({**files, "app/UI/FeatureA/tests/PageATest.cpp": '#include "app/UI/FeatureB/PageB.h"\n'},
                                 self.LAYERS.replace("held app/UI\n", ""))
        self.assertEqual(status, 0, out)

    def test_a_shared_fixture_carries_what_it_includes_into_each_features_tests(self):
        files = {
            **self.PARTS,
            # A fixture both features' tests use, which carries feature B (and the floor).
            "app/tests/PagesFixture.h": '#include "app/UI/Shared/Page.h"\n#include "app/UI/FeatureB/PageB.h"\n',
            "app/tests/support/Base.h": '#include "platform/Log.h"\n#include "app/tests/PagesFixture.h"\n',
            "app/UI/FeatureB/tests/PageBTest.cpp": '#include "app/tests/PagesFixture.h"\n',
            "app/UI/FeatureB/tests/OwnFixture.h": '#include "app/UI/FeatureB/PageB.h"\n',
            "app/tests/ShellFixture.h": '#include "app/Shell.h"\n',
            # The shell's tests may use any feature.
            "app/tests/ShellTest.cpp": '#include "app/tests/PagesFixture.h"\n',
        }
        cases = [
            ('#include "app/UI/Shared/Page.h"\n#include "app/tests/PagesFixture.h"\n',
             "app/UI/FeatureA/tests/PageATest.cpp:2: the tests of app/UI/FeatureA (layer 2) include "
             "app/UI/FeatureB/PageB.h of a folder beside it, app/UI/FeatureB (layer 2), through "
             "app/tests/PagesFixture.h:2"),
            ('#include "app/tests/support/Base.h"\n',
             "app/UI/FeatureA/tests/PageATest.cpp:1: the tests of app/UI/FeatureA (layer 2) include "
             "app/UI/FeatureB/PageB.h of a folder beside it, app/UI/FeatureB (layer 2), through "
             "app/tests/support/Base.h, app/tests/PagesFixture.h:2"),
            # Another feature's own fixture carries that feature, and what it includes.
            ('#include "app/UI/FeatureB/tests/OwnFixture.h"\n',
             "app/UI/FeatureA/tests/PageATest.cpp:1: the tests of app/UI/FeatureA (layer 2) include "
             "app/UI/FeatureB/PageB.h of a folder beside it, app/UI/FeatureB (layer 2), through "
             "app/UI/FeatureB/tests/OwnFixture.h:1"),
        ]
        for text, finding in cases:
            with self.subTest(text=text):
                status, out = self.check({**files, "app/UI/FeatureA/tests/PageATest.cpp": text})
                self.assertEqual(status, 1, out)
                self.assertIn(finding, out)
                self.assertIn("fix: give the tests of app/UI/FeatureA a fixture of their own", out)
        status, out = self.check({**files, "app/UI/FeatureA/tests/PageATest.cpp": '#include "app/tests/ShellFixture.h"\n'})
        self.assertIn("app/UI/FeatureA/tests/PageATest.cpp:1: the tests of app/UI/FeatureA (layer 2) include app/Shell.h "
                      "of a layer above it, app (layer 3), through app/tests/ShellFixture.h:1", out)
        # Feature B's tests may use the fixture that carries feature B; each folder is named once a
        # line, however many of its files the fixture includes.
        status, out = self.check({**files, "app/tests/PagesFixture.h": '#include "app/UI/FeatureB/PageB.h"\n' * 2})
        self.assertEqual(status, 0, out)
        status, out = self.check({**files, "app/tests/PagesFixture.h": '#include "app/UI/FeatureB/PageB.h"\n' * 2,
                                  "app/UI/FeatureA/tests/PageATest.cpp": '#include "app/tests/PagesFixture.h"\n'})
        self.assertEqual(out.count("app/UI/FeatureA/tests/PageATest.cpp:1:"), 1, out)


class ServiceRoomsTest(unittest.TestCase):
    """A program's rooms lowest first, with families of one room beside each other; an "every" line
    makes each folder of code inside a folder stand on a line of its own."""

    LAYERS = """\
0 platform
1 svc/devices
2 svc/ops
3 svc/ops/map svc/ops/marine
4 svc/sync
5 svc
every svc svc/ops
above tests
"""

    def check(self, files):
        with Tree({**files, "scripts/layers.txt": self.LAYERS}) as root:
            return run("source-graph.py", root)

    def test_includes_down_the_rooms_pass(self):
        status, out = self.check({
            "svc/devices/Device.h": '#include "platform/Log.h"\n',
            "platform/Log.h": "#pragma once\n",
            "svc/ops/Operation.h": '#include "svc/devices/Device.h"\n',
            "svc/ops/map/MapOperation.cpp": '#include "svc/ops/Operation.h"\n',
            "svc/ops/marine/ChartOperation.cpp": '#include "svc/ops/Operation.h"\n',
            "svc/sync/Sync.cpp": '#include "svc/ops/map/MapOperation.h"\n',
            "svc/ops/map/MapOperation.h": "#pragma once\n",
            "svc/main.cpp": '#include "svc/sync/Sync.h"\n',
            "svc/sync/Sync.h": "#pragma once\n",
            "svc/ops/tests/OperationTest.cpp": '#include "svc/sync/Sync.h"\n',
        })
        self.assertEqual(status, 0, out)

    def test_an_include_up_the_rooms_between_families_or_from_an_unlisted_folder_is_a_finding(self):
        status, out = self.check({
            "svc/devices/Device.cpp": '#include "svc/ops/Operation.h"\n',
            "svc/ops/Operation.h": "#pragma once\n",
            "svc/ops/marine/ChartOperation.cpp": '#include "svc/ops/map/MapOperation.h"\n',
            "svc/ops/map/MapOperation.h": "#pragma once\n",
            "svc/ops/store/GarageOperation.cpp": '#include "svc/ops/Operation.h"\n',
            "svc/hunting/Sounds.cpp": '#include "svc/devices/Device.h"\n',
            "svc/devices/Device.h": "#pragma once\n",
        })
        self.assertEqual(status, 1)
        self.assertIn("svc/devices/Device.cpp:1: svc/devices (layer 1) includes svc/ops/Operation.h of a layer above "
                      "it, svc/ops (layer 2)", out)
        self.assertIn("svc/ops/marine/ChartOperation.cpp:1: svc/ops/marine (layer 3) includes svc/ops/map/MapOperation.h "
                      "of a folder beside it, svc/ops/map (layer 3)", out)
        self.assertIn("svc/ops/store stands beside the folders scripts/layers.txt names in svc/ops", out)
        self.assertIn("svc/hunting stands beside the folders scripts/layers.txt names in svc", out)
        self.assertIn("fix: name svc/hunting on the right line of scripts/layers.txt (the room its code belongs in)",
                      out)
        self.assertEqual(out.count("stands beside"), 2, out)

    def test_a_generated_header_counts_as_a_file_of_the_folder_its_include_path_names(self):
        status, out = self.check({
            "svc/sync/Sync.cpp": '#include "svc/app/SyncRelay.h"\n#include "Sync.pb.h"\n',
            "svc/app/Wiring.cpp": '#include "svc/app/SyncRelay.h"\n#include "svc/sync/Sync.h"\n',
            "svc/sync/Sync.h": "#pragma once\n",
            "svc/ops/Operation.cpp": '#include "svc/ops/Generated.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("svc/sync/Sync.cpp:1: svc/sync (layer 4) includes svc/app/SyncRelay.h of a layer above it, "
                      "svc (layer 5)", out)
        self.assertEqual(out.count(" includes "), 1, out)


class BuiltSymbolsTest(unittest.TestCase):
    """The symbols the built libraries take of each other, read from a build folder's CMake targets
    (a file API reply written here) and the libraries compiled for them."""

    LAYERS = ServiceRoomsTest.LAYERS

    def build(self, root, libraries):
        """Writes the reply for `libraries` (name -> (folder, source, dependencies)) and a program
        that links them all, and compiles each into build/lib<name>.a."""
        reply = os.path.join(root, "build", ".cmake", "api", "v1", "reply")
        os.makedirs(reply)
        targets = []
        for name, (folder, source, dependencies) in libraries.items():
            obj = os.path.join(root, "build", name + ".o")
            subprocess.run(["c++", "-c", os.path.join(root, source), "-o", obj], check=True)
            subprocess.run(["ar", "rcs", os.path.join(root, "build", f"lib{name}.a"), obj], check=True)
            targets.append({"id": name, "name": name, "type": "STATIC_LIBRARY", "paths": {"source": folder},
                            "sources": [{"path": source}], "artifacts": [{"path": f"lib{name}.a"}],
                            "dependencies": [{"id": d} for d in dependencies]})
        targets.append({"id": "program", "name": "program", "type": "EXECUTABLE", "paths": {"source": "svc"},
                        "sources": [{"path": "svc/main.cpp"}], "dependencies": [{"id": n} for n in libraries]})
        for target in targets:
            with open(os.path.join(reply, target["id"] + ".json"), "w", encoding="utf-8") as f:
                json.dump(target, f)
        with open(os.path.join(reply, "codemodel.json"), "w", encoding="utf-8") as f:
            json.dump({"configurations": [{"targets": [{"jsonFile": t["id"] + ".json"} for t in targets]}]}, f)
        with open(os.path.join(reply, "index-1.json"), "w", encoding="utf-8") as f:
            json.dump({"reply": {"codemodel-v2": {"jsonFile": "codemodel.json"}}}, f)

    def check(self, files, libraries):
        if not (shutil.which("c++") and shutil.which("ar") and shutil.which("nm")):
            self.skipTest("no compiler, ar or nm")
        with Tree({**files, "svc/main.cpp": "int main() { return 0; }\n", "scripts/layers.txt": self.LAYERS}) as root:
            self.build(root, libraries)
            return run("source-graph.py", root, "--build", os.path.join(root, "build"))

    def test_a_call_into_a_higher_room_through_a_declaration_of_its_own_is_a_finding(self):
        status, out = self.check({
            "svc/devices/Device.cpp": "void syncNow();\nvoid deviceSeen() { syncNow(); }\n",
            "svc/ops/Operation.cpp": "void deviceSeen();\nvoid operate() { deviceSeen(); }\n",
            "svc/ops/map/Map.cpp": "void chart();\nvoid map() { chart(); }\n",
            "svc/ops/marine/Chart.cpp": "void chart() {}\n",
            "svc/sync/Sync.cpp": "void operate();\nvoid syncNow() { operate(); }\n",
        }, {
            "devices": ("svc/devices", "svc/devices/Device.cpp", []),
            "ops": ("svc/ops", "svc/ops/Operation.cpp", ["devices"]),
            "map": ("svc/ops/map", "svc/ops/map/Map.cpp", ["ops"]),
            "marine": ("svc/ops/marine", "svc/ops/marine/Chart.cpp", ["ops"]),
            "sync": ("svc/sync", "svc/sync/Sync.cpp", ["ops"]),
        })
        self.assertEqual(status, 1, out)
        self.assertIn("svc/devices/CMakeLists.txt: devices, of svc/devices (layer 1), uses 1 symbol(s) of sync of a "
                      "layer above it, svc/sync (layer 4) (first: syncNow())", out)
        self.assertIn("svc/ops/map/CMakeLists.txt: map, of svc/ops/map (layer 3), uses 1 symbol(s) of marine of a "
                      "folder beside it, svc/ops/marine (layer 3) (first: chart())", out)
        self.assertEqual(out.count(" uses "), 2, out)


class BuiltLinksTest(unittest.TestCase):
    """The links the CMake files write, read from a real configure of a small tree of rooms: a
    function makes each room's library and links the rooms its ROOMS name, as the service's
    pellam_room does."""

    LAYERS = ServiceRoomsTest.LAYERS
    TOP = """\
cmake_minimum_required(VERSION 3.16)
project(rooms CXX)
include_directories(${CMAKE_SOURCE_DIR})
function(room name)
  cmake_parse_arguments(ARG "" "" "SOURCES;ROOMS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_ROOMS})
endfunction()
foreach(folder svc/devices svc/ops svc/ops/map svc/sync)
  add_subdirectory(${folder})
endforeach()
add_executable(program svc/main.cpp)
target_link_libraries(program PRIVATE sync)
"""
    FILES = {
        "CMakeLists.txt": TOP,
        "svc/main.cpp": '#include "svc/sync/Sync.h"\nint main() { syncNow(); return 0; }\n',
        "svc/devices/CMakeLists.txt": "room(devices SOURCES Device.cpp)\n",
        "svc/devices/Device.h": "#pragma once\nvoid deviceSeen();\n",
        "svc/devices/Device.cpp": '#include "svc/devices/Device.h"\nvoid deviceSeen() {}\n',
        "svc/ops/CMakeLists.txt": "room(ops SOURCES Operation.cpp ROOMS devices)\n",
        "svc/ops/Operation.h": "#pragma once\nvoid operate();\n",
        "svc/ops/Operation.cpp": '#include "svc/ops/Operation.h"\n#include "svc/devices/Device.h"\n'
                                 "void operate() { deviceSeen(); }\n",
        "svc/ops/map/CMakeLists.txt": "room(map SOURCES Map.cpp ROOMS ops)\n",
        "svc/ops/map/Map.h": "#pragma once\nvoid map();\n",
        "svc/ops/map/Map.cpp": '#include "svc/ops/map/Map.h"\n#include "svc/ops/Operation.h"\nvoid map() { operate(); }\n',
        "svc/sync/CMakeLists.txt": "room(sync\n  SOURCES Sync.cpp\n  ROOMS ops map)\n",
        "svc/sync/Sync.h": "#pragma once\nvoid syncNow();\n",
        "svc/sync/Sync.cpp": '#include "svc/sync/Sync.h"\n#include "svc/ops/map/Map.h"\n#include "svc/ops/Operation.h"\n'
                             "void syncNow() { map(); operate(); }\n",
    }

    def check(self, changes, build=False, after_build=None):
        if not shutil.which("cmake") or not shutil.which("c++"):
            self.skipTest("no cmake or compiler")
        with Tree({**self.FILES, **changes, "scripts/layers.txt": self.LAYERS}) as root:
            folder = os.path.join(root, "build")
            os.makedirs(os.path.join(folder, ".cmake", "api", "v1", "query"))
            open(os.path.join(folder, ".cmake", "api", "v1", "query", "codemodel-v2"), "w").close()
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            for command in [["cmake", "-S", root, "-B", folder, *generator]] + ([["cmake", "--build", folder]] if build else []):
                done = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            if after_build:
                after_build(folder)
            return run("source-graph.py", root, "--build", folder)

    def test_the_rooms_as_written_pass(self):
        status, out = self.check({}, build=True)
        self.assertEqual(status, 0, out)

    def test_each_wrong_link_is_one_finding_at_the_line_that_writes_it(self):
        cases = [
            # The devices link the syncs, which link the devices through the operations: every
            # room reaches the syncs now, and CMake keeps only a chain of the ring.
            ({"svc/devices/CMakeLists.txt": "room(devices SOURCES Device.cpp ROOMS sync)\n"},
             "svc/devices/CMakeLists.txt:1: devices, of svc/devices (layer 1), links sync of svc/sync (layer 4)\n"
             "    fix: link only libraries of lower layers"),
            ({"svc/ops/map/CMakeLists.txt": "room(map SOURCES Map.cpp ROOMS ops)\ntarget_link_libraries(map PRIVATE\n  sync)\n"},
             "svc/ops/map/CMakeLists.txt:3: map, of svc/ops/map (layer 3), links sync of svc/sync (layer 4)\n"),
            # A lower room that no file of the syncs includes: they reach it through the operations.
            ({"svc/sync/CMakeLists.txt": "room(sync\n  SOURCES Sync.cpp\n  ROOMS ops map devices)\n"},
             "svc/sync/CMakeLists.txt:3: sync, of svc/sync (layer 4), links devices of svc/devices (layer 1), which no "
             "file of svc/sync includes\n    fix: take devices out of the link"),
        ]
        for changes, finding in cases:
            with self.subTest(finding=finding):
                status, out = self.check(changes)
                self.assertEqual(status, 1, out)
                self.assertIn(finding, out)
                self.assertEqual(out.count(" links "), 1, out)

    def test_an_archive_nm_cannot_read_is_a_finding(self):
        def spoil(folder):
            with open(os.path.join(folder, "svc", "ops", "libops.a"), "wb") as f:
                f.write(b"not an archive")
        status, out = self.check({}, build=True, after_build=spoil)
        self.assertEqual(status, 1, out)
        self.assertIn("svc/ops/CMakeLists.txt: ops's archive svc/ops/libops.a is not read: nm cannot read it (", out)
        self.assertIn("fix: build it again (cmake --build ", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
