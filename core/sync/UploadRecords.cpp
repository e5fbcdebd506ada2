#include "core/sync/UploadRecords.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QRegularExpression>

namespace upload_records {

namespace {

const QString kPrefix = QStringLiteral("CompletedUploadsV2_");
const QString kSuffix = QStringLiteral(".plist");

}  // namespace

bool isDataTypeName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
  return pattern.match(name).hasMatch();
}

QString recordFileName(const QString& dataTypeName) { return kPrefix + dataTypeName + kSuffix; }

Records load(const QString& deviceFolder) {
  Records records;
  // The first group is the data type's name; the dot before the extension is literal.
  static const QRegularExpression pattern(QStringLiteral("CompletedUploadsV2_(.+)\\.plist"));
  const QStringList entries = QDir(deviceFolder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : entries) {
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
  return records;
}

bool save(const QString& deviceFolder, const Records& records) {
  bool all = true;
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
    }
  }
  return all;
}

void clear(const QString& deviceFolder) {
  QDir folder(deviceFolder);
  for (const QString& entry : folder.entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden))
    folder.remove(entry);
  QDir(folder.filePath(kPendingUploadsFolderName)).removeRecursively();
}

}  // namespace upload_records
