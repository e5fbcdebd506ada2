#include "service/pellamService/operations/marine/ChartArchive.h"

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "UtilLib/SafeMethods.h"
#include "platform/EntryNames.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"
#include "service/pellamService/operations/marine/MarineErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <vector>

namespace {

constexpr int kBufferSize = 16384;

}  // namespace

struct ChartArchive::Handle {
  unzFile file = nullptr;
  QList<unz64_file_pos> positions;
  ~Handle() {
    if (file) unzClose(file);
  }
};

ChartArchive::ChartArchive(std::unique_ptr<Handle> handle) : mHandle(std::move(handle)) {}
ChartArchive::~ChartArchive() = default;

std::unique_ptr<ChartArchive> ChartArchive::open(const QString& path, Error* error) {
  auto handle = std::make_unique<Handle>();
  const QByteArray name = QFile::encodeName(path);
  handle->file = unzOpen64(name.constData());
  if (!handle->file) {
    chartArchiveError(kChartArchiveUnreadableError, QStringLiteral("Not a zip archive")).assignTo(error);
    return nullptr;
  }
  std::unique_ptr<ChartArchive> archive(new ChartArchive(std::move(handle)));
  int status = unzGoToFirstFile(archive->mHandle->file);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    char rawName[4096];
    if (unzGetCurrentFileInfo64(archive->mHandle->file, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      chartArchiveError(kChartArchiveUnreadableError, QStringLiteral("An entry of the archive cannot be read"))
          .assignTo(error);
      return nullptr;
    }
    unz64_file_pos position{};
    unzGetFilePos64(archive->mHandle->file, &position);
    Entry entry;
    entry.name = QString::fromUtf8(rawName, qsizetype(qstrnlen(rawName, sizeof rawName)));
    entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    entry.uncompressedSize = info.uncompressed_size;
    const bool unixMode = (info.version >> 8) == 3;
    const quint32 mode = quint32(info.external_fa >> 16);
    entry.isLink = unixMode && S_ISLNK(mode);
    entry.isFolder = entry.name.endsWith(QLatin1Char('/')) || (unixMode && S_ISDIR(mode));
    archive->mEntries.append(entry);
    archive->mHandle->positions.append(position);
    status = unzGoToNextFile(archive->mHandle->file);
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    chartArchiveError(kChartArchiveUnreadableError, QStringLiteral("The archive's directory cannot be read"))
        .assignTo(error);
    return nullptr;
  }
  return archive;
}

QString ChartArchive::safeTarget(const QString& folder, const QString& name) {
  QString relative = name;
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!platform::isSafeEntryName(relative)) return {};
  const QString root = QDir::cleanPath(folder);
  const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
  if (!target.startsWith(root + QLatin1Char('/'))) return {};
  // No part of the way below the folder (the place itself included) may be a link.
  QString way = root;
  for (const QString& part : target.mid(root.size() + 1).split(QLatin1Char('/'))) {
    way += QLatin1Char('/') + part;
    if (QFileInfo(way).isSymLink()) return {};
  }
  return target;
}

bool ChartArchive::checkEntries(const QString& folder, Error* error) const {
  for (const Entry& entry : mEntries) {
    if (entry.isLink || safeTarget(folder, entry.name).isEmpty()) {
      DLOG_ERROR("Refused the archive entry \"{}\": it would not land inside {}", entry.name, folder);
      chartArchiveError(kChartArchiveUnsafeEntryError,
                        QStringLiteral("An entry would land outside its folder: %1").arg(entry.name))
          .assignTo(error);
      return false;
    }
  }
  return true;
}

bool ChartArchive::extractOntoVolume(qsizetype index, const QString& target, Error* error) {
  const Entry& entry = mEntries[index];
  const auto fail = [&](const Error& cause) {
    Error translated = cause;
    DeviceAgentUtils::translateError(&translated);
    Error failure = chartArchiveError(
        kChartArchiveExtractError,
        QStringLiteral("The entry %1 cannot be extracted: %2").arg(entry.name, translated.localizedDescription()));
    failure.setUnderlyingError(translated);
    failure.assignTo(error);
    return false;
  };
  const QString relative = QDir(mVolume.path).relativeFilePath(target);
  if (relative.isEmpty() || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) ||
      QDir::isAbsolutePath(relative))
    return fail(Error::posix(EXDEV, target));
  if (mStillIn && !mStillIn()) return fail(Error::posix(ENODEV, target));
  Error opening;
  const auto root = mVolume.open(&opening);
  if (!root) return fail(opening);
  if (entry.isFolder) {
    Error made;
    return root->openFolder(relative, true, &made) ? true : fail(made);
  }
  unz64_file_pos position = mHandle->positions[index];
  if (unzGoToFilePos64(mHandle->file, &position) != UNZ_OK || unzOpenCurrentFile(mHandle->file) != UNZ_OK) {
    chartArchiveError(kChartArchiveExtractError, QStringLiteral("The entry %1 cannot be opened").arg(entry.name))
        .assignTo(error);
    return false;
  }
  // The bytes, their CRC (told when the entry is closed after its last byte) and the flush, before
  // the file takes its name.
  bool crcFailed = false;
  bool closed = false;
  const FileFiller fill = [&](int fd, int* err) {
    std::vector<char> buffer(kBufferSize);
    for (;;) {
      const int read = unzReadCurrentFile(mHandle->file, buffer.data(), kBufferSize);
      if (read < 0) {
        *err = EIO;
        return false;
      }
      if (read == 0) break;
      if (!writeAll(fd, buffer.data(), size_t(read), err)) return false;
    }
    closed = true;
    const int status = unzCloseCurrentFile(mHandle->file);
    if (status != UNZ_OK) {
      crcFailed = status == UNZ_CRCERROR;
      *err = EIO;
      return false;
    }
    if (::fsync(fd) != 0) {
      *err = errno;
      return false;
    }
    if (mStillIn && !mStillIn()) {
      *err = ENODEV;
      return false;
    }
    return true;
  };
  Error written;
  const bool ok = root->writeFile(relative, fill, &written);
  if (!closed) unzCloseCurrentFile(mHandle->file);
  if (ok) return true;
  if (crcFailed) {
    chartArchiveError(kChartArchiveExtractError, QStringLiteral("The entry %1 fails its CRC check").arg(entry.name))
        .assignTo(error);
    return false;
  }
  return fail(written);
}

bool ChartArchive::extract(qsizetype index, const QString& target, Error* error) {
  if (index < 0 || index >= mEntries.size() || mEntries[index].isLink) {
    chartArchiveError(kChartArchiveExtractError, QStringLiteral("No such file entry")).assignTo(error);
    return false;
  }
  if (!mVolume.isEmpty()) return extractOntoVolume(index, target, error);
  if (mEntries[index].isFolder) return safelyCreateDirectoryAtPath(target);
  if (!safelyCreateDirectoryAtPath(QFileInfo(target).absolutePath())) {
    chartArchiveError(kChartArchiveExtractError, QStringLiteral("The folder of %1 cannot be made").arg(target))
        .assignTo(error);
    return false;
  }
  unz64_file_pos position = mHandle->positions[index];
  if (unzGoToFilePos64(mHandle->file, &position) != UNZ_OK || unzOpenCurrentFile(mHandle->file) != UNZ_OK) {
    chartArchiveError(kChartArchiveExtractError,
                      QStringLiteral("The entry %1 cannot be opened").arg(mEntries[index].name))
        .assignTo(error);
    return false;
  }
  platform::WholeFile out(target);
  Error written;
  bool ok = out.open(&written, false);
  bool readFailed = false;
  std::vector<char> buffer(kBufferSize);
  while (ok) {
    const int read = unzReadCurrentFile(mHandle->file, buffer.data(), kBufferSize);
    readFailed = read < 0;
    if (read <= 0) break;
    ok = out.write(buffer.data(), read, &written);
  }
  // The CRC is told when the entry is closed after its last byte.
  const int closed = unzCloseCurrentFile(mHandle->file);
  if (ok && !readFailed && closed == UNZ_OK && out.commit(&written)) return true;
  out.cancel();
  const QString& name = mEntries[index].name;
  const bool writeFailed = !written.domain().isEmpty();
  Error failure = chartArchiveError(
      kChartArchiveExtractError,
      closed == UNZ_CRCERROR ? QStringLiteral("The entry %1 fails its CRC check").arg(name)
      : writeFailed ? QStringLiteral("The entry %1 cannot be extracted: %2").arg(name, written.localizedDescription())
                    : QStringLiteral("The entry %1 cannot be extracted").arg(name));
  if (writeFailed) failure.setUnderlyingError(written);
  failure.assignTo(error);
  return false;
}

bool ChartArchive::extractAll(const QString& folder, const std::function<void(double)>& progress, Error* error) {
  if (!checkEntries(folder, error)) return false;
  quint64 total = 0;
  for (const Entry& entry : mEntries) total += entry.uncompressedSize;
  quint64 done = 0;
  for (qsizetype i = 0; i < mEntries.size(); ++i) {
    if (!extract(i, safeTarget(folder, mEntries[i].name), error)) return false;
    done += mEntries[i].uncompressedSize;
    if (progress) progress(total ? double(done) / double(total) : 1.0);
  }
  return true;
}
