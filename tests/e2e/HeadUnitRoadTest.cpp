// A car head unit's map update end to end, all real: the service, the web-service simulator and a
// copy of the sample head unit's memory card (tools/devices/Torvel8) in a mount table of the
// test's own. The test is the service's one client: it finds the unit's map update as the update
// check left it, starts it as the dashboard's queue pod does and answers its questions by allowing
// the install inside the car. The unit takes its updates through a script that the car runs:
// written beside the map with a check file that holds the script's MD5, when the web service says
// the unit needs one.

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/IPCClient.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/e2e/MapRoad.h"
#include "tests/e2e/Road.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kHeadUnit = 3934567890u;
const QString kScript = QStringLiteral("/Dodoze/Update/update.txt");
const QString kCheckFile = QStringLiteral("/Dodoze/Update/update.chk");
const QString kMap = QStringLiteral("/map/gmapprom.img");

struct Case {
  const char* name;
  bool needsScript;  // what the web service's record of the unit says
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HeadUnitRoadTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    e2e::startAfresh();
    const QString home = QDir::homePath();
    ASSERT_TRUE(copyFolder(sourceDir() + QStringLiteral("/tools/simulator/fixtures"), fixtures.path()));
    if (!GetParam().needsScript) {
      const QString record = fixtures.path() + QStringLiteral("/web/device-info/3934567890.json");
      QJsonObject info = QJsonDocument::fromJson(readFile(record)).object();
      info.insert(QStringLiteral("NeedsUpdateTxt"), 0);
      writeFile(record, QJsonDocument(info).toJson());
    }
    volume = home + QStringLiteral("/volumes/TORVEL8");
    table = home + QStringLiteral("/mounts");
    ASSERT_TRUE(copyFolder(sourceDir() + QStringLiteral("/tools/devices/Torvel8"), volume));
    writeFile(table, {});
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);
    simulator = std::make_unique<Simulator>(fixtures.path());
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    ipc = std::make_unique<IPCClient>(IPCClient::Options{});
    progress = std::make_shared<e2e::MapProgressLog>(kHeadUnit);
    ipc->registerListener(progress);
    ASSERT_TRUE(service.start(*ipc));
    writeFile(table, mountTableLine(volume));
    QString error;
    ASSERT_TRUE(e2e::addAttachedDevice(kHeadUnit, 60s, error)) << error.toStdString();
  }
  void TearDown() override {
    ipc.reset();
    service.stop();
  }

  QTemporaryDir fixtures;
  std::unique_ptr<Simulator> simulator;
  std::unique_ptr<IPCClient> ipc;
  std::shared_ptr<e2e::MapProgressLog> progress;
  ServiceProcess service;
  QString volume;
  QString table;
};

TEST_P(HeadUnitRoadTest, TheMapGoesOnTheCardWithTheUpdateScriptOnlyWhenTheUnitNeedsOne) {
  const auto update = e2e::foundMapUpdate(*ipc, kHeadUnit);
  ASSERT_TRUE(update);
  const auto last = e2e::installMapUpdate(*ipc, *progress, kHeadUnit, *update);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->phase(), kPhaseSucceeded);
  // The simulator's map (4096 bytes) replaced the one the card came with (3000).
  EXPECT_EQ(QFileInfo(volume + kMap).size(), 4096);
  if (!GetParam().needsScript) {
    EXPECT_FALSE(QFileInfo::exists(volume + kScript));
    EXPECT_FALSE(QFileInfo::exists(volume + kCheckFile));
    return;
  }
  // The installed map's file removed, the new one copied from the card into the unit, a restart.
  const QByteArray script = readFile(volume + kScript);
  EXPECT_EQ(script, QByteArrayLiteral("del,0:/map/gmapprom.img\n"
                                      "copy,1:/map/gmapprom.img,0:/map/gmapprom.img\n"
                                      "reboot\n"));
  EXPECT_EQ(readFile(volume + kCheckFile), QCryptographicHash::hash(script, QCryptographicHash::Md5));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadUnitRoadTest,
                         ::testing::Values(Case{"NeedsAScript", true}, Case{"NeedsNone", false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
