#include "service/pellamService/reporting/ClientUuid.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"

#include <QFile>
#include <QStringDecoder>
#include <mutex>

namespace {

std::mutex gMutex;
QString gClientUuid;

// The id the file holds: strict Base64 (no line ends or other characters) of UTF-8 text.
QString storedId(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto decoded = QByteArray::fromBase64Encoding(file.readAll(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(*decoded);
  return utf8.hasError() ? QString() : text;
}

}  // namespace

QString ClientUuid::filePath() {
  return stringByAppendingPath(NonVol::legacyAppSupportPath(), QStringLiteral("InstallationClient-Id"));
}

QString ClientUuid::getClientUuid() {
  std::lock_guard lock(gMutex);
  if (!gClientUuid.isEmpty()) return gClientUuid;
  const QString path = filePath();
  gClientUuid = storedId(path);
  if (!gClientUuid.isEmpty()) return gClientUuid;
  gClientUuid = nsGuid();
  Error error;
  if (!safelyWriteToFile(gClientUuid.toUtf8().toBase64(), path, true, &error))
    DLOG_WARN("Could not store the installation client id: {}", error);
  return gClientUuid;
}

void ClientUuid::resetForTesting() {
  std::lock_guard lock(gMutex);
  gClientUuid.clear();
}
