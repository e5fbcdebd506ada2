#pragma once
// The marine operation tests' pieces: the simulator on a fixtures folder of the test's own (the
// web answers, packages, manifests and tiles a test publishes under it), the customer's stored
// sign-in, the chart packages (ChartPackages.h), and the progress reports an operation sends.

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceErrors.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/util/NonVol.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/marine/MarineProgress.h"
#include "service/pellamService/operations/marine/tests/ChartPackages.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

namespace marinetest {

inline const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-0000000000AB");

// True when this process holds a file open whose path holds `part`.
inline bool processHoldsOpen(const QString& part) {
  QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::System | QDir::NoDotAndDotDot);
  while (fds.hasNext()) {
    const QString target = QFileInfo(fds.next()).symLinkTarget();
    if (target.contains(part)) return true;
  }
  return false;
}

// The progress reports an operation sent, from any thread.
class Reports {
 public:
  void add(const DeviceOpProgress& p) {
    std::lock_guard lock(mMutex);
    mValues.append(p);
  }
  QList<DeviceOpProgress> values() const {
    std::lock_guard lock(mMutex);
    return mValues;
  }
  void clear() {
    std::lock_guard lock(mMutex);
    mValues.clear();
  }

 private:
  mutable std::mutex mMutex;
  QList<DeviceOpProgress> mValues;
};

class MarineSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
    platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.1.2"),
                              QStringLiteral("7120"));
    simulator = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    const ServicesOAuthInfo info = ServicesOAuthInfo::initWithJsonResponse(
        QJsonObject{{"access_token", "access-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}});
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(info, kGuid, nullptr));
  }
  void TearDown() override {
    servicetest::settle();
    simulator.reset();
    ServerUtil::resetOverrides();
  }

  // Serves the bytes at /files/<relative> (the fixture file <relative>); the address the answers
  // name it by.
  QString publish(const QString& relative, const QByteArray& bytes) const {
    ostrel::test::writeFile(fixtures.path() + QLatin1Char('/') + relative, bytes);
    return QStringLiteral("http://simulator.invalid/files/") + relative;
  }
  void answer(const QString& fixture, const QJsonDocument& json) const {
    ostrel::test::writeFile(fixtures.path() + QLatin1Char('/') + fixture, json.toJson());
  }
  // The paths the simulator was asked for, in order.
  QStringList askedPaths() const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/requests");
    QStringList out;
    if (!res) return out;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array())
      out.append(v.toObject().value("path").toString());
    return out;
  }
  int askedUnder(const QString& prefix) const {
    int n = 0;
    for (const QString& p : askedPaths()) n += p.startsWith(prefix) ? 1 : 0;
    return n;
  }

  QTemporaryDir fixtures;
  std::unique_ptr<ostrel::test::Simulator> simulator;
  Reports reports;
};

// The phases of the reports, in order.
inline QList<qint32> phasesOf(const QList<DeviceOpProgress>& reports) {
  QList<qint32> out;
  for (const DeviceOpProgress& p : reports) out.append(p.phase());
  return out;
}

inline bool ended(const QList<DeviceOpProgress>& reports) {
  return !reports.isEmpty() && (reports.last().phase() == 8 || reports.last().phase() == 9);
}

// A mount table of the test's own with a workspace that watches it: a card plugged in is its
// line, a card pulled its line taken out (the card's folder stays, as a mount point does).
class CardTable {
 public:
  CardTable() : mTable(mDir.path() + QStringLiteral("/mountinfo")) {
    ostrel::test::writeFile(mTable, QByteArray());
    workspace = std::make_shared<Workspace>(Workspace::Options{mTable, nullptr});
    workspace->startWatching();
  }
  void plug(const QString& card) { write(ostrel::test::readFile(mTable) + mountTableLine(card)); }
  void pull(const QString& card) {
    QByteArray kept;
    for (const QByteArray& line : ostrel::test::readFile(mTable).split('\n'))
      if (!line.isEmpty() && line + '\n' != mountTableLine(card)) kept += line + '\n';
    write(kept);
  }

  // Pulls the card once the job on it has made its first report and waits for the job's end: it
  // ended with the card's error (the device-not-connected one), and counted as a running card job
  // until then.
  void pullUnder(const QString& card, const Reports& reports) {
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !reports.values().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(marine_progress::anyRunning());
    pull(card);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return ended(reports.values()); }, std::chrono::seconds(30)));
    servicetest::settle();
    const DeviceOpProgress last = reports.values().last();
    EXPECT_EQ(last.phase(), 9);
    ASSERT_TRUE(last.info().error);
    EXPECT_TRUE(last.info().error->is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
    EXPECT_FALSE(marine_progress::anyRunning());
  }

  std::shared_ptr<Workspace> workspace;

 private:
  // The table replaced whole, as a mount changes it.
  void write(const QByteArray& table) {
    ostrel::test::writeFile(mTable + QStringLiteral(".new"), table);
    ASSERT_EQ(
        ::rename(QFile::encodeName(mTable + QStringLiteral(".new")).constData(), QFile::encodeName(mTable).constData()),
        0);
  }
  QTemporaryDir mDir;
  QString mTable;
};

}  // namespace marinetest
