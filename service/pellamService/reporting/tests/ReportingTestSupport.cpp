#include "service/pellamService/reporting/tests/ReportingTestSupport.h"

#include "UtilLib/StringAdditions.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <atomic>
#include <minizip/unzip.h>
#include <thread>

namespace reporttest {

namespace {
QString rootOf(const ReportDevice& device) { return static_cast<const FolderDevice&>(device).root(); }
Error missing(const QString& path) { return Error::posix(ENOENT, path); }
}  // namespace

std::optional<QStringList> FolderDeviceIO::enumerateStorageLocation(quint64, const ReportDevice& device,
                                                                    const QString& path, bool recursive, Error* error) {
  const QString folder = stringByAppendingPath(rootOf(device), path);
  if (!QFileInfo(folder).isDir()) {
    if (error) *error = missing(folder);
    return std::nullopt;
  }
  QStringList out;
  QDirIterator it(folder, QDir::Files, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

qint64 FolderDeviceIO::fileSizeAtStorageLocation(quint64, const ReportDevice& device, const QString& path,
                                                 Error* error) {
  const QFileInfo info(stringByAppendingPath(rootOf(device), path));
  if (!info.isFile()) {
    if (error) *error = missing(info.filePath());
    return 0;
  }
  return info.size();
}

std::optional<QByteArray> FolderDeviceIO::readFileAtStorageLocation(quint64, const ReportDevice& device,
                                                                    const QString& path, Error* error) {
  {
    std::lock_guard lock(mMutex);
    mReads << path;
  }
  QFile file(stringByAppendingPath(rootOf(device), path));
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = missing(file.fileName());
    return std::nullopt;
  }
  return file.readAll();
}

bool FolderDeviceIO::deleteFileInternal(const ReportDevice& device, const QString& path, Error* error) {
  const QString full = stringByAppendingPath(rootOf(device), path);
  if (QFile::remove(full)) return true;
  if (error) *error = missing(full);
  return false;
}

QStringList FolderDeviceIO::reads() const {
  std::lock_guard lock(mMutex);
  return mReads;
}

QMap<QString, QByteArray> readZip(const QString& path) {
  QMap<QString, QByteArray> entries;
  unzFile zip = unzOpen64(QFile::encodeName(path).constData());
  if (!zip) return entries;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[1024];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    if (unzOpenCurrentFile(zip) != UNZ_OK) break;
    QByteArray data(qsizetype(info.uncompressed_size), '\0');
    const int read = data.isEmpty() ? 0 : unzReadCurrentFile(zip, data.data(), unsigned(data.size()));
    unzCloseCurrentFile(zip);
    if (read != data.size()) break;
    entries.insert(QString::fromUtf8(name), data);
  }
  unzClose(zip);
  return entries;
}

QMap<QString, QByteArray> readZipData(const QByteArray& data) {
  QTemporaryFile file;
  if (!file.open()) return {};
  file.write(data);
  file.close();
  return readZip(file.fileName());
}

QByteArray crashText(const QString& version, const QString& information, const QStringList& frames) {
  QString text = QStringLiteral(
      "Process:               Dodoze Ostrel Service [4242]\n"
      "Identifier:            com.dodoze.vastel.service\n");
  if (!version.isEmpty()) text += QStringLiteral("Version:               %1\n").arg(version);
  text += QStringLiteral("\nException Type:        SIGABRT\n\n");
  if (!information.isEmpty()) text += QStringLiteral("Application Specific Information:\n%1\n\n").arg(information);
  text += QStringLiteral("Thread 0 Crashed:\n") + frames.join(QLatin1Char('\n')) +
          QStringLiteral("\n\nThread 1:\n0   libc.so.6   0x0000000000001111 poll + 12\n");
  return text.toUtf8();
}

bool setModificationTime(const QString& path, const QDateTime& time) {
  QFile file(path);
  return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

bool runOffMain(const std::function<void()>& work, std::chrono::milliseconds timeout) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const bool finished = ostrel::test::waitUntil([&] { return done.load(); }, timeout);
  worker.join();
  return finished;
}

}  // namespace reporttest
