// A service that loads its devices, renames one and is killed after the new settings file was
// written in full but before it was renamed into place, as a crash or a power cut would.
//   devmgr_crash_helper MOUNT_TABLE UNIT_ID NEW_NAME
// Runs in the caller's home (the files of the test that starts it).
#include "DeviceLib/tests/DeviceTestSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/UserDefaults.h"
#include "platform/WholeFile.h"
#include "service/pellamService/devices/DeviceManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <csignal>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  const QString table = QString::fromLocal8Bit(argv[1]);
  const quint32 unitID = QString::fromLocal8Bit(argv[2]).toUInt();
  const QString name = QString::fromLocal8Bit(argv[3]);

  auto workspace = std::make_shared<Workspace>(Workspace::Options{table, std::make_shared<devicetest::FakeUdev>()});
  const auto manager = DeviceManager::create(DeviceManager::Options{workspace});
  QDeadlineTimer deadline(20000);
  while (!manager->isLoaded() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  if (!manager->isLoaded()) return 4;

  platform::WholeFile::setFaultHookForTesting(
      [name](platform::WholeFile::Step step, const QString& path, const QString& temporary) {
        if (step != platform::WholeFile::Step::Rename || !path.endsWith(kAdditionalInfoFileName)) return 0;
        QFile file(temporary);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(name.toUtf8())) ::raise(SIGKILL);
        return 0;
      });
  manager->settings().setFriendlyName(name, unitID);
  return 3;  // the write went through: the crash did not happen
}
