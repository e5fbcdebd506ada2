#include "tests/e2e/CutWalk.h"

#include "DeviceLib/Detection/Workspace.h"
#include "tests/e2e/Steps.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace e2e::cut_walk {

namespace {

constexpr char kActPrefix[] = "do:";

// The demo's service now: the one whose running-program lock file is in the runtime folder and
// whose process runs the built service program (a killed copy's file may name a process id that
// another program has taken since).
qint64 servicePid(const QString& home) {
  const QString program = QFileInfo(programPath(QStringLiteral("dodoze-ostrel-service"))).canonicalFilePath();
  const QDir locks(home + QStringLiteral("/runtime/dodoze"));
  for (const QString& name : locks.entryList({QStringLiteral("com.dodoze.vastel.service.*.running")}, QDir::Files)) {
    const QString pid = name.section(QLatin1Char('.'), -2, -2);
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == program) return pid.toLongLong();
  }
  return 0;
}

// Whether one of the demo's own programs still adds its samples to the service (e2e-add-device,
// which the demo's start runs for each sample it adds): a service killed under it would end the
// demo.
bool addingSamples(const QString& home) {
  const QString program = QFileInfo(programPath(QStringLiteral("e2e-add-device"))).canonicalFilePath();
  const QByteArray ours = "OSTREL_DEMO_HOME=" + home.toUtf8();
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program) continue;
    if (readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(ours)) return true;
  }
  return false;
}

// The mount table with the volume's line in or out, replaced whole in one rename (the service
// never reads half a table, nor finds none, which would take every device out for a moment).
bool setPlugged(const QString& table, const QString& volume, bool plugged) {
  const QByteArray line = mountTableLine(volume);
  QByteArray kept;
  for (const QByteArray& l : readFile(table).split('\n'))
    if (!l.isEmpty() && l + '\n' != line) kept += l + '\n';
  if (plugged) kept += line;
  writeFile(table + QStringLiteral(".new"), kept);
  return std::rename(QFile::encodeName(table + QStringLiteral(".new")).constData(),
                     QFile::encodeName(table).constData()) == 0;
}

// The demo's simulator, at the port its first line said.
QUrl simulatorUrl(const QString& home) {
  const QByteArray port = readFile(home + QStringLiteral("/logs/simulator.out")).split('\n').value(0).trimmed();
  return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(port)));
}

// The step a walk failed at, with its error and the widgets shown then.
QString failedStep(const QJsonObject& walk) {
  for (const QJsonValue& value : walk.value(QStringLiteral("steps")).toArray()) {
    const QJsonObject step = value.toObject();
    if (step.value(QStringLiteral("ok")).toBool()) continue;
    QJsonObject shown = step;
    shown.remove(QStringLiteral("tree"));
    return QString::fromUtf8(QJsonDocument(shown).toJson()) + step.value(QStringLiteral("tree")).toString();
  }
  return {};
}

// The questions the walk's steps name (those it answers, looks at or expects to answer).
QSet<QString> askedAbout(const QJsonObject& script) {
  QSet<QString> keys;
  for (const QJsonValue& value : script.value(QStringLiteral("steps")).toArray()) {
    const QJsonObject step = value.toObject();
    if (step.value(QStringLiteral("op")) == QLatin1String("alert") ||
        step.value(QStringLiteral("op")) == QLatin1String("alertGone"))
      keys.insert(step.value(QStringLiteral("textKey")).toString());
    for (const QString& key : step.value(QStringLiteral("answers")).toObject().keys()) keys.insert(key);
  }
  return keys;
}

// The row a walk that failed stopped in: the last one it began and did not end.
QString stoppedIn(const QJsonObject& walk) {
  QString row;
  for (const QJsonValue& mark : walk.value(QStringLiteral("marks")).toArray()) {
    const QString name = mark.toString();
    if (name.startsWith(QLatin1String("row:"))) row = name.mid(4);
    if (name == QStringLiteral("row-end:") + row) row.clear();
  }
  return row;
}

}  // namespace

QString nameOf(Cut cut) {
  switch (cut) {
    case Cut::ServiceKilled: return QStringLiteral("ServiceKilled");
    case Cut::PulledAndBack: return QStringLiteral("PulledAndBack");
    case Cut::PulledPastTheLimit: return QStringLiteral("PulledPastTheLimit");
    case Cut::QuestionOpen: return QStringLiteral("QuestionOpen");
  }
  return {};
}

QJsonArray Walk::act(const QString& what) {
  const int n = ++mActs;
  return {mark(QStringLiteral("%1%2:%3").arg(QLatin1String(kActPrefix)).arg(n).arg(what)),
          QJsonObject{{QStringLiteral("op"), QStringLiteral("waitFile")},
                      {QStringLiteral("path"), home() + QStringLiteral("/done-%1").arg(n)},
                      {QStringLiteral("timeoutMs"), 180000}}};
}

void Walk::beforeTheDevices(const QJsonArray& steps) { mBeforeTheDevices = concat(mBeforeTheDevices, steps); }

QJsonObject walkScript(const Walk& walk, const QList<Row>& rows) {
  const QString hub = QStringLiteral("DeviceHubView");
  // The demo plugs its samples in as its own walk gets past its marks: all of them at once here.
  QJsonArray steps{
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(select(hub, hub), 90000),
      mark(QStringLiteral("hub")),
  };
  // A device with no sign-in to the fitness service asks for one when its dashboard first opens
  // (as a sync of it tells the program): not now, whenever it comes.
  steps.append(QJsonObject{{QStringLiteral("op"), QStringLiteral("answers")},
                           {QStringLiteral("answers"), QJsonObject{{QStringLiteral("KinexaSignInNeededTitle"), 1}}}});
  steps = concat(steps, walk.stepsBeforeTheDevices());
  for (const char* demoMark : {"map", "added", "navigator", "my-maps", "fault-samples"})
    steps.append(mark(QString::fromLatin1(demoMark)));
  // The samples the demo adds, on the hub (the vessel comes last).
  for (const char* sample : {"Forelan 245", "Forelan 965", "Forelan 945", "Wessel 20", "Torvel 8", "Halden 300",
                             "Pavlin 760", "Camper Van", "Forelan 245 - 1", "Rental Car", "Sea Breeze"})
    steps.append(wait(withText(select({}, QStringLiteral("nameField"), hub), QString::fromLatin1(sample)), 120000));
  for (const Row& row : rows) {
    steps.append(mark(QStringLiteral("row:") + row.name));
    // Each row's pictures under its own name.
    const QString prefix = QString(row.name).replace(QLatin1Char('/'), QLatin1Char('-')) + QLatin1Char('-');
    for (QJsonValue step : row.steps) {
      QJsonObject object = step.toObject();
      if (object.contains(QStringLiteral("file")) && (object.value(QStringLiteral("op")) == QLatin1String("grab") ||
                                                      object.value(QStringLiteral("op")) == QLatin1String("alert")))
        object.insert(QStringLiteral("file"), prefix + object.value(QStringLiteral("file")).toString());
      steps.append(object);
    }
    steps.append(mark(QStringLiteral("row-end:") + row.name));
  }
  steps.append(quit());
  return {{QStringLiteral("timeoutMs"), 60000}, {QStringLiteral("timeScale"), 0.5}, {QStringLiteral("steps"), steps}};
}

Cutter::~Cutter() {
  for (auto& [volume, standIn] : mStandIns) {
    standIn->terminate();
    if (!standIn->waitForFinished(10000)) standIn->kill();
    standIn->waitForFinished(5000);
  }
}

QByteArray Cutter::standInSaid(const QString& volume) {
  QByteArray& said = mStandInSaid[volume];
  if (const auto standIn = mStandIns.find(volume); standIn != mStandIns.end()) said += standIn->second->readAll();
  return said;
}

bool Cutter::actOn(const QJsonObject& walk, QString& error) {
  for (const QJsonValue& value : walk.value(QStringLiteral("marks")).toArray()) {
    const QString mark = value.toString();
    if (!mark.startsWith(QLatin1String(kActPrefix)) || mActed.contains(mark)) continue;
    mActed.insert(mark);
    const QString n = mark.section(QLatin1Char(':'), 1, 1);
    const QString what = mark.section(QLatin1Char(':'), 2);
    if (!perform(what, error)) {
      error = mark + QStringLiteral(": ") + error;
      return false;
    }
    mDone << mark;
    writeFile(mHome + QStringLiteral("/done-") + n, "done");
  }
  return true;
}

bool Cutter::perform(const QString& what, QString& error) {
  const QString kind = what.section(QLatin1Char(':'), 0, 0);
  const QString argument = what.section(QLatin1Char(':'), 1);
  const QString table = mHome + QStringLiteral("/mounts");
  const QString volumes = mHome + QStringLiteral("/volumes/");
  if (kind == QLatin1String("kill")) {
    if (!waitUntil([&] { return !addingSamples(mHome); }, 60s)) {
      error = QStringLiteral("the demo still adds its samples");
      return false;
    }
    const qint64 pid = servicePid(mHome);
    if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0) {
      error = QStringLiteral("no service to kill");
      return false;
    }
    // Gone before the walk goes on: the interface finds it lost, not slow.
    waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)); }, 20s);
    return true;
  }
  if (kind == QLatin1String("detach") || kind == QLatin1String("attach")) {
    if (setPlugged(table, volumes + argument, kind == QLatin1String("attach"))) return true;
    error = QStringLiteral("cannot write the mount table");
    return false;
  }
  if (kind == QLatin1String("standin") || kind == QLatin1String("keep")) {
    // The volume as it is now, for reset(), outside the demo's volumes.
    const QString kept = mHome + QStringLiteral("/kept/") + argument;
    QDir(kept).removeRecursively();
    if (!copyFolder(volumes + argument, kept)) {
      error = QStringLiteral("cannot keep a copy of ") + argument;
      return false;
    }
    if (kind == QLatin1String("keep")) return true;
    auto standIn = std::make_unique<QProcess>();
    standIn->setProcessChannelMode(QProcess::MergedChannels);
    standIn->start(programPath(QStringLiteral("device-standin")),
                   {QStringLiteral("--volume"), volumes + argument, QStringLiteral("--mount-table"), table,
                    QStringLiteral("--when-asked")});
    QProcess* started = standIn.get();
    mStandIns[argument] = std::move(standIn);
    if (waitUntil([&] { return standInSaid(argument).contains("watching"); }, 10s)) return true;
    error = QStringLiteral("the stand-in did not start: ") + QString::fromUtf8(started->readAll());
    return false;
  }
  if (kind == QLatin1String("restart")) {
    const auto standIn = mStandIns.find(argument);
    if (standIn == mStandIns.end()) {
      error = QStringLiteral("no stand-in for ") + argument;
      return false;
    }
    const qsizetype back = standInSaid(argument).count("plugged in");
    standIn->second->write("restart\n");
    if (waitUntil([&] { return standInSaid(argument).count("plugged in") > back; }, 30s)) return true;
    error = QStringLiteral("the device did not come back: ") + QString::fromUtf8(standInSaid(argument));
    return false;
  }
  if (kind == QLatin1String("reset")) {
    const QString volume = volumes + argument;
    const QString kept = mHome + QStringLiteral("/kept/") + argument;
    if (!QFileInfo::exists(kept) || !QDir(volume).removeRecursively() || !copyFolder(kept, volume)) {
      error = QStringLiteral("cannot put back ") + volume;
      return false;
    }
    // Software and maps the service downloaded for it earlier are downloaded again.
    const QString firmware = mHome + QStringLiteral("/data/Dodoze/Ostrel/Firmware");
    for (const QString& cached : QDir(firmware).entryList({QStringLiteral("FW-*")}, QDir::Dirs))
      QDir(firmware + QLatin1Char('/') + cached).removeRecursively();
    emptyFolder(mHome + QStringLiteral("/data/Dodoze/Ostrel/Maps"));
    emptyFolder(mHome + QStringLiteral("/data/Dodoze/Ostrel/charts"));
    return true;
  }
  if (kind == QLatin1String("rate")) {
    if (Simulator::setRate(simulatorUrl(mHome), argument.toLongLong())) return true;
    error = QStringLiteral("the simulator did not take the rate");
    return false;
  }
  if (kind == QLatin1String("hold") || kind == QLatin1String("release")) {
    const QJsonObject held{{QStringLiteral("method"), QStringLiteral("GET")},
                           {QStringLiteral("path"), argument.section(QLatin1Char('|'), 0, 0)},
                           {QStringLiteral("bodyBase64"), argument.section(QLatin1Char('|'), 1)},
                           {QStringLiteral("held"), true}};
    const bool holding = kind == QLatin1String("hold");
    if (Simulator::control(simulatorUrl(mHome),
                           holding ? QStringLiteral("/_sim/script") : QStringLiteral("/_sim/release"),
                           holding ? held : QJsonObject{}) == 204)
      return true;
    error = QStringLiteral("the simulator did not take it");
    return false;
  }
  if (kind == QLatin1String("heldCame")) {
    const QUrl simulator = simulatorUrl(mHome);
    if (waitUntil(
            [&] {
              return Simulator::controlState(simulator, QStringLiteral("/_sim/held"))
                         .value(QStringLiteral("held"))
                         .toInt() > 0;
            },
            60s))
      return true;
    error = QStringLiteral("no request came for the held answer");
    return false;
  }
  if (kind == QLatin1String("fixture")) {
    const QStringList parts = argument.split(QLatin1Char('|'));
    const QString file = mHome + QStringLiteral("/fixtures/") + parts.value(0);
    QByteArray bytes = readFile(file);
    if (parts.size() != 3 || !bytes.contains(parts.at(1).toUtf8())) {
      error = QStringLiteral("nothing to replace in ") + file;
      return false;
    }
    bytes.replace(parts.at(1).toUtf8(), parts.at(2).toUtf8());
    writeFile(file, bytes);
    return true;
  }
  if (kind == QLatin1String("usb")) {
    QFile input(mHome + QStringLiteral("/runtime/usbsim.input"));
    if (input.open(QIODevice::WriteOnly | QIODevice::Append) && input.write(argument.toUtf8() + '\n') > 0) return true;
    error = QStringLiteral("usbsim did not take it");
    return false;
  }
  error = QStringLiteral("unknown action");
  return false;
}

void runCutWalk(const QString& demoHome, const Walk& walk, const QList<Row>& rows, std::chrono::milliseconds limit,
                const QString& picturePrefix) {
  QDir(demoHome).removeRecursively();
  const QString script = demoHome + QStringLiteral(".walk.json");
  const QJsonObject steps = walkScript(walk, rows);
  writeFile(script, QJsonDocument(steps).toJson());
  Demo demo({.home = demoHome, .script = script});
  ASSERT_TRUE(demo.start());
  Cutter cutter(demoHome);
  QString error;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // On each change of the walk's log: its new marks acted on.
  QJsonObject walk;
  while (demo.running() && std::chrono::steady_clock::now() < deadline) {
    waitUntil([&] { return !demo.running() || demo.walk() != walk; },
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    walk = demo.walk();
    if (!cutter.actOn(walk, error)) break;
  }
  const bool ended = demo.waitForEnd(error.isEmpty() ? 60s : 0s);
  walk = demo.walk();
  const std::string report =
      QStringLiteral("stopped in row %1; the test did: %2\n%3\nmarks: %4\n%5")
          .arg(stoppedIn(walk), cutter.done().join(QStringLiteral(", ")), demo.said(),
               QString::fromUtf8(
                   QJsonDocument(walk.value(QStringLiteral("marks")).toArray()).toJson(QJsonDocument::Compact)),
               failedStep(walk))
          .toStdString();
  keepWalkPictures(demoHome, picturePrefix);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString() << "\n" << report;
  ASSERT_TRUE(ended) << "the demo did not end in time\n" << report;
  // A walk the program's end cut short (a quit that asked nothing while a row still ran) is no
  // walk that passed.
  EXPECT_TRUE(demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0 &&
              walk.value(QStringLiteral("ok")).toBool() && walk.value(QStringLiteral("done")).toBool())
      << "the demo ended with " << demo.exitCode() << "\n"
      << report;
  // No question came that the rows did not ask for: an alert about another device, or about none,
  // after a cut is no end of a road.
  const QSet<QString> expected = askedAbout(steps);
  QStringList unasked;
  for (const QJsonValue& shown : walk.value(QStringLiteral("alerts")).toArray())
    if (!expected.contains(shown.toString())) unasked << shown.toString();
  EXPECT_TRUE(unasked.isEmpty()) << "alerts the walk did not ask for: "
                                 << unasked.join(QStringLiteral(", ")).toStdString();
  const QJsonArray findings = walk.value(QStringLiteral("findings")).toArray();
  EXPECT_TRUE(findings.isEmpty()) << QJsonDocument(findings).toJson().toStdString();
}

}  // namespace e2e::cut_walk
