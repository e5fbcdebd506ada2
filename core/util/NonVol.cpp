#include "core/util/NonVol.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "platform/StandardPaths.h"

#include <QFileInfo>
#include <mutex>

struct NonVol::Layout {
  QString maker;
  QString product;
  QString registeredDevices;
};

void NonVol::ensureFolder(const QString& path) {
  const QFileInfo info(path);
  if ((info.exists() || info.isSymLink()) && !info.isDir()) safelyRemoveItemAtPath(path);
  if (!directoryExistsAtPath(path)) safelyCreateDirectoryAtPath(path, true);
}

const NonVol::Layout& NonVol::layout() {
  static Layout l;
  static std::once_flag once;
  std::call_once(once, [] {
    QString support = platform::applicationSupportDirectory();
    if (support.isEmpty()) support = platform::expandTilde(QStringLiteral("~/.local/share"));
    l.maker = stringByAppendingPath(support, QStringLiteral("Dodoze"));
    l.product = stringByAppendingPath(l.maker, QStringLiteral("Ostrel"));
    l.registeredDevices = stringByAppendingPath(l.product, QStringLiteral("RegisteredDevices"));
    for (const char* folder : {"RegisteredDevices", "AppUpdates", ".analytics"}) {
      ensureFolder(stringByAppendingPath(l.product, QString::fromLatin1(folder)));
    }
  });
  return l;
}

namespace {
QString inProduct(const char* name) {
  return stringByAppendingPath(NonVol::appSupportPath(), QString::fromLatin1(name));
}
}  // namespace

QString NonVol::legacyAppSupportPath() { return layout().maker; }
QString NonVol::kinexaUploadsPath() { return stringByAppendingPath(layout().maker, QStringLiteral("DodozeKinexa")); }
QString NonVol::kessetAppDevicePath() { return stringByAppendingPath(layout().maker, QStringLiteral("Devices")); }
QString NonVol::appSupportPath() { return layout().product; }
QString NonVol::deviceCachePath() { return layout().registeredDevices; }
QString NonVol::deviceCachePath(quint32 unitId) {
  return stringByAppendingPath(layout().registeredDevices, QString::number(unitId));
}
QString NonVol::deviceBackupPath(quint32 unitId) {
  return stringByAppendingPath(deviceCachePath(unitId), QStringLiteral("Backups"));
}
QString NonVol::appUpdatePath() { return inProduct("AppUpdates"); }
QString NonVol::mapCachePath() { return inProduct("Maps"); }
QString NonVol::customSoundsDirectory() { return inProduct("CustomSounds"); }
QString NonVol::analyticCachePath() { return inProduct(".analytics"); }
QString NonVol::overridesPath() { return inProduct("overrides.plist"); }
QString NonVol::customSoundsPath() { return inProduct("CustomSounds.plist"); }
QString NonVol::accountCachePath() { return inProduct("Accounts"); }
QString NonVol::firmwareCachePath() { return inProduct("Firmware"); }
QString NonVol::contentCachePath() { return inProduct("Content"); }
QString NonVol::mediaCachePath() { return inProduct("MediaCache"); }
QString NonVol::brindleCachePath() { return inProduct("Brindle"); }
QString NonVol::chartsCachePath() { return inProduct("Charts"); }
QString NonVol::logsPath() { return inProduct("Logs"); }
