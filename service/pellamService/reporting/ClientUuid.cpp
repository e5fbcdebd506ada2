#include "service/pellamService/reporting/ClientUuid.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"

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
  // The file holds the new id before it is returned: a reader of the file right after (another
  // program, a report) finds it. Written into the page cache here; the write that syncs it goes
  // on the shared pool, so the caller (the service's start among them) does not wait for the
  // disk. The pool's end waits for that write.
  const QByteArray stored = gClientUuid.toUtf8().toBase64();
  Error error;
  platform::WholeFile file(path, -1, platform::WholeFile::Durability::kPageCache);
  if (!(file.open(&error) && file.write(stored, &error) && file.commit(&error))) {
    DLOG_WARN("Could not store the installation client id: {}", error);
    return gClientUuid;
  }
  gStoring = true;
  platform::dispatchGlobal([stored, path] {
    Error synced;
    if (!safelyWriteToFile(stored, path, true, &synced))
      DLOG_WARN("Could not store the installation client id: {}", synced);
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
