#pragma once
// What the tests that run the real service program set up before it starts: the simulator's
// answers to serve and the mount table of the volumes attached.

#include "DeviceLib/Detection/Workspace.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace ostrel::uitest {

// Copies the simulator's software and map fixtures into `folder`, with no map updates among
// them: a device's update check then completes with its firmware as its only update. False when
// a copy failed.
inline bool writeSoftwareOnlyFixtures(const QString& folder) {
  const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  for (const QString& part : {QStringLiteral("/software"), QStringLiteral("/maps")})
    if (!ostrel::test::copyFolder(source + part, folder + part)) return false;
  ostrel::test::writeFile(folder + QStringLiteral("/maps/map-updates.json"), R"({"MapUpdates": []})");
  return true;
}

// The service's mount table is the test's own file (~/mounts), holding `lines` (mountTableLine);
// answers its path, to write again as volumes come and go.
inline QString useServiceMountTable(const QByteArray& lines) {
  const QString table = QDir::home().filePath(QStringLiteral("mounts"));
  ostrel::test::writeFile(table, lines);
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);
  return table;
}

}  // namespace ostrel::uitest
