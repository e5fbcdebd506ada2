#include "service/pellamService/reporting/ClientUuid.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QFile>
#include <QStringDecoder>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex gMutex;
QString gClientUuid;
std::condition_variable gStoredChanged;
bool gStoring = false;  // a new id's file is being written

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
  // The file is written on the shared pool, so the caller (the service's start among them) does
  // not wait for the disk; the id is known from here on. The pool's end waits for the write.
  gStoring = true;
  platform::dispatchGlobal([id = gClientUuid, path] {
    Error error;
    if (!safelyWriteToFile(id.toUtf8().toBase64(), path, true, &error))
      DLOG_WARN("Could not store the installation client id: {}", error);
    std::lock_guard lock(gMutex);
    gStoring = false;
    gStoredChanged.notify_all();
  });
  return gClientUuid;
}

void ClientUuid::waitUntilStored() {
  std::unique_lock lock(gMutex);
  gStoredChanged.wait(lock, [] { return !gStoring; });
}

void ClientUuid::resetForTesting() {
  std::unique_lock lock(gMutex);
  gStoredChanged.wait(lock, [] { return !gStoring; });
  gClientUuid.clear();
}
