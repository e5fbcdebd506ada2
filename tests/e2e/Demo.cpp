#include "tests/e2e/Demo.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace e2e {

Demo::Demo(DemoOptions options) : mOptions(std::move(options)) {
  mProcess.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&mProcess, &QProcess::readyRead, [this] { mSaid += mProcess.readAll(); });
}

Demo::~Demo() {
  if (mProcess.state() == QProcess::NotRunning) return;
  mProcess.terminate();
  if (!mProcess.waitForFinished(15000)) {
    mProcess.kill();
    mProcess.waitForFinished(5000);
  }
}

bool Demo::start() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("OSTREL_SKIP_DEPS"), QStringLiteral("1"));
  environment.insert(QStringLiteral("OSTREL_SKIP_BUILD"), QStringLiteral("1"));
  environment.insert(QStringLiteral("OSTREL_BUILD_DIR"), binaryDir());
  environment.insert(QStringLiteral("OSTREL_DEMO_HOME"), mOptions.home);
  if (!mOptions.script.isEmpty()) environment.insert(QStringLiteral("OSTREL_DEMO_WALK_SCRIPT"), mOptions.script);
  environment.insert(QStringLiteral("OSTREL_UI_DRIVER_DARK"),
                     mOptions.dark ? QStringLiteral("1") : QStringLiteral("0"));
  mProcess.setProcessEnvironment(environment);
  mProcess.start(sourceDir() + QStringLiteral("/scripts/run.sh"), {QStringLiteral("--demo"), QStringLiteral("--walk")});
  return mProcess.waitForStarted();
}

bool Demo::running() const { return mProcess.state() != QProcess::NotRunning; }

bool Demo::waitForEnd(std::chrono::milliseconds limit) {
  return waitUntil([this] { return !running(); }, limit);
}

QString Demo::said() {
  mSaid += mProcess.readAll();
  return QString::fromUtf8(mSaid);
}

QJsonObject Demo::walk() const {
  return QJsonDocument::fromJson(readFile(mOptions.home + QStringLiteral("/walk/driver-log.json"))).object();
}

DemoRun runDemo(const DemoOptions& options) {
  Demo demo(options);
  DemoRun run;
  if (!demo.start()) return run;
  const bool ended = demo.waitForEnd(12min);
  run.said = demo.said();
  run.walk = demo.walk();
  if (!ended) {
    run.said += QStringLiteral("\nthe demo did not end");
    return run;
  }
  run.status = demo.exitStatus();
  run.code = demo.exitCode();
  return run;
}

void keepWalkPictures(const QString& demoHome, const QString& prefix) {
  const QString snapshots = binaryDir() + QStringLiteral("/ui-snapshots");
  QDir().mkpath(snapshots);
  for (const QFileInfo& shot :
       QDir(demoHome + QStringLiteral("/walk"))
           .entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.a11y.txt")}, QDir::Files)) {
    const QString target = snapshots + QLatin1Char('/') + prefix + shot.fileName();
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(shot.filePath(), target)) << target.toStdString();
  }
}

}  // namespace e2e
