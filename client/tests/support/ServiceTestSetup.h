#pragma once
// What the tests that run the real service program set up before it starts: the simulator's
// answers to serve and the mount table of the volumes attached.

#include "DeviceLib/Detection/Workspace.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace ostrel::uitest {

// The web-service simulator serving the software-only answers from a folder of its own (its
// software and map fixtures with no map updates among them: a device's update check then
// completes with its firmware as its only update), the programs' base URLs pointed at it.
class SoftwareOnlySimulator {
 public:
  SoftwareOnlySimulator() : mFixturesWritten(writeFixtures(mFixtures)), mSimulator(mFixtures.path()) {
    if (isRunning()) mSimulator.writeOverrides(NonVol::overridesPath());
  }
  bool isRunning() const { return mFixturesWritten && mSimulator.isRunning(); }

 private:
  static bool writeFixtures(const QTemporaryDir& folder) {
    if (!folder.isValid()) return false;
    const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures");
    for (const QString& part : {QStringLiteral("/software"), QStringLiteral("/maps")})
      if (!ostrel::test::copyFolder(source + part, folder.path() + part)) return false;
    ostrel::test::writeFile(folder.path() + QStringLiteral("/maps/map-updates.json"), R"({"MapUpdates": []})");
    return true;
  }

  QTemporaryDir mFixtures;
  bool mFixturesWritten;
  ostrel::test::Simulator mSimulator;
};

// The service's mount table is the test's own file (~/mounts), holding `lines` (mountTableLine);
// answers its path, to write again as volumes come and go.
inline QString useServiceMountTable(const QByteArray& lines) {
  const QString table = QDir::home().filePath(QStringLiteral("mounts"));
  ostrel::test::writeFile(table, lines);
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);
  return table;
}

}  // namespace ostrel::uitest
