#include "core/sync/UploadRecords.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upload_records {

namespace {

const QString kPrefix = QStringLiteral("CompletedUploadsV2_");
const QString kSuffix = QStringLiteral(".plist");
// The names added since the list was last written, beside it.
const QString kAddedSuffix = QStringLiteral(".added");

QString addedFileName(const QString& dataTypeName) { return recordFileName(dataTypeName) + kAddedSuffix; }

// The data type of an added-names file, or nothing.
QString dataTypeOfAdded(const QString& entry) {
  if (!entry.startsWith(kPrefix) || !entry.endsWith(kSuffix + kAddedSuffix)) return {};
  const QString name = entry.mid(kPrefix.size(), entry.size() - kPrefix.size() - kSuffix.size() - kAddedSuffix.size());
  return isDataTypeName(name) ? name : QString();
}

// The whole lines of an added-names file; a last line without its line end (a write cut short) is
// left out.
QSet<QString> readAdded(const QString& path) {
  QSet<QString> names;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return names;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].isEmpty()) names.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(lines[i])));
  }
  return names;
}

bool writeAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

bool isDataTypeName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
  return pattern.match(name).hasMatch();
}

QString recordFileName(const QString& dataTypeName) { return kPrefix + dataTypeName + kSuffix; }

QString stampedRecord(const QString& cacheName, const QString& stamp) {
  return stamp.isEmpty() ? cacheName : cacheName + QLatin1Char('|') + stamp;
}

QString cacheNameOf(const QString& record) {
  const qsizetype bar = record.lastIndexOf(QLatin1Char('|'));
  return bar < 0 ? record : record.left(bar);
}

Records load(const QString& deviceFolder) {
  Records records;
  // The first group is the data type's name; the dot before the extension is literal.
  static const QRegularExpression pattern(QStringLiteral("CompletedUploadsV2_(.+)\\.plist"));
  const QStringList entries = QDir(deviceFolder).entryList(QDir::Files | QDir::Hidden);
  QStringList added;
  for (const QString& entry : entries) {
    if (const QString name = dataTypeOfAdded(entry); !name.isEmpty()) {
      added.append(entry);
      continue;
    }
    const auto match = pattern.match(entry);
    if (!match.hasMatch() || match.captured(1).isEmpty()) continue;
    const QString name = match.captured(1);
    if (!isDataTypeName(name)) {
      DLOG_WARN("Upload records: passing over {}, which names no data type", entry);
      continue;
    }
    QSet<QString> set;
    const QVariant list = platform::PropertyList::read(QDir(deviceFolder).filePath(entry));
    if (list.typeId() == QMetaType::QVariantList) {
      for (const QVariant& value : list.toList()) {
        if (value.typeId() == QMetaType::QString) set.insert(value.toString());
      }
    }
    records.insert(name, set);
  }
  for (const QString& entry : added)
    records[dataTypeOfAdded(entry)].unite(readAdded(QDir(deviceFolder).filePath(entry)));
  return records;
}

bool save(const QString& deviceFolder, const Records& records) {
  bool all = true;
  QStringList folded;
  for (auto it = records.cbegin(); it != records.cend(); ++it) {
    if (!isDataTypeName(it.key())) {
      DLOG_WARN("Upload records: not writing the records of {}, which names no data type", it.key());
      all = false;
      continue;
    }
    QVariantList names;
    names.reserve(it.value().size());
    for (const QString& name : it.value()) names.append(name);
    Error error;
    if (!platform::PropertyList::write(QDir(deviceFolder).filePath(recordFileName(it.key())), names, true, &error)) {
      DLOG_WARN("Upload records: {}", error.localizedDescription());
      all = false;
      continue;
    }
    const QString added = QDir(deviceFolder).filePath(addedFileName(it.key()));
    if (QFileInfo::exists(added)) folded.append(added);
  }
  if (folded.isEmpty()) return all;
  // The lists' new names reach the disk before the names they now hold are removed beside them.
  if (!syncFolder(deviceFolder)) {
    DLOG_WARN("Upload records: the folder {} could not be flushed; the added names stay", deviceFolder);
    return false;
  }
  for (const QString& added : folded) {
    if (!QFile::remove(added)) {
      DLOG_WARN("Upload records: could not remove {}", added);
      all = false;
    }
  }
  return all;
}

bool add(const QString& deviceFolder, const QString& dataTypeName, const QStringList& names) {
  if (!isDataTypeName(dataTypeName)) {
    DLOG_WARN("Upload records: not adding to the records of {}, which names no data type", dataTypeName);
    return false;
  }
  QDir().mkpath(deviceFolder);
  const QByteArray path = QFile::encodeName(QDir(deviceFolder).filePath(addedFileName(dataTypeName)));
  bool created = true;
  int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) {
    DLOG_WARN("Upload records: cannot open {}: {}", QString::fromLocal8Bit(path), std::strerror(errno));
    return false;
  }
  QByteArray line;
  for (const QString& name : names) line += name.toUtf8().toPercentEncoding() + '\n';
  if (!created) {
    // A line cut short by an earlier write that did not end stays a line of its own.
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1) last = '\n';
    if (last != '\n') line.prepend('\n');
  }
  const bool written = writeAll(fd, line) && ::fdatasync(fd) == 0;
  const int failure = errno;
  ::close(fd);
  if (!written) {
    DLOG_WARN("Upload records: cannot write {}: {}", QString::fromLocal8Bit(path), std::strerror(failure));
    return false;
  }
  // A new file's name must reach the disk as well as its first line.
  if (created && !syncFolder(deviceFolder)) {
    DLOG_WARN("Upload records: the folder {} could not be flushed", deviceFolder);
    return false;
  }
  return true;
}

void clear(const QString& deviceFolder) {
  QDir folder(deviceFolder);
  for (const QString& entry :
       folder.entryList({kPrefix + QLatin1Char('*') + kSuffix, kPrefix + QLatin1Char('*') + kSuffix + kAddedSuffix},
                        QDir::Files | QDir::Hidden))
    folder.remove(entry);
  QDir(folder.filePath(kPendingUploadsFolderName)).removeRecursively();
  set_aside::save(deviceFolder, {});
  QDir(folder.filePath(set_aside::kFolderName)).removeRecursively();
}

}  // namespace upload_records

namespace set_aside {

namespace {

const QString kListName = QStringLiteral("RefusedSyncUploads.plist");

// A name that stays one: not empty, no "." or "..", no separator or NUL.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

}  // namespace

QList<Entry> load(const QString& deviceFolder) {
  QList<Entry> entries;
  const QVariant list = platform::PropertyList::read(QDir(deviceFolder).filePath(kListName));
  if (list.typeId() != QMetaType::QVariantList) return entries;
  for (const QVariant& value : list.toList()) {
    const QVariantMap map = value.toMap();
    Entry entry{map.value(QStringLiteral("dataType")).toString(), map.value(QStringLiteral("record")).toString(),
                map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("reason")).toString(),
                map.value(QStringLiteral("copy")).toString()};
    if (!upload_records::isDataTypeName(entry.dataType) || entry.record.isEmpty()) continue;
    entries.append(entry);
  }
  return entries;
}

bool save(const QString& deviceFolder, const QList<Entry>& entries) {
  const QString path = QDir(deviceFolder).filePath(kListName);
  if (entries.isEmpty()) return !QFileInfo::exists(path) || QFile::remove(path);
  QVariantList list;
  for (const Entry& entry : entries)
    list.append(QVariantMap{{QStringLiteral("dataType"), entry.dataType},
                            {QStringLiteral("record"), entry.record},
                            {QStringLiteral("name"), entry.name},
                            {QStringLiteral("reason"), entry.reason},
                            {QStringLiteral("copy"), entry.copy}});
  Error error;
  if (platform::PropertyList::write(path, list, true, &error)) return true;
  DLOG_WARN("Set-aside uploads: {}", error.localizedDescription());
  return false;
}

std::optional<QString> copyPlace(const QString& deviceFolder, const QString& dataType, const QString& cacheName) {
  if (!upload_records::isDataTypeName(dataType)) return std::nullopt;
  const QStringList parts = cacheName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return std::nullopt;
  QString path = QDir(deviceFolder).filePath(kFolderName) + QLatin1Char('/') + dataType;
  for (const QString& part : parts) {
    if (!isPlainName(part)) return std::nullopt;
    path += QLatin1Char('/') + part;
  }
  return path;
}

}  // namespace set_aside
