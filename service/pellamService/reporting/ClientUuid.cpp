#include "service/pellamService/reporting/ClientUuid.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"

#include <QFile>
#include <mutex>

QString ClientUuid::filePath() {
  return stringByAppendingPath(NonVol::legacyAppSupportPath(), QStringLiteral("InstallationClient-Id"));
}

QString ClientUuid::getClientUuid() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const QString path = filePath();
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QString stored = QString::fromUtf8(QByteArray::fromBase64(file.readAll().trimmed()));
    if (!stored.isEmpty()) return stored;
  }
  const QString made = nsGuid();
  Error error;
  if (!safelyWriteToFile(made.toUtf8().toBase64(), path, true, &error))
    DLOG_WARN("Could not store the installation client id: {}", error);
  return made;
}
