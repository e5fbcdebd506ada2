#include "service/pellamService/operations/map/MapCache.h"

#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "service/pellamService/operations/UniversalMapErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QVariantList>
#include <algorithm>

namespace {

constexpr char kMd5Key[] = "md5";
constexpr char kGroupKey[] = "productGroupCode";
constexpr char kMajorKey[] = "majorVersion";
constexpr char kMinorKey[] = "minorVersion";

bool isUnsigned(const QVariant& value) {
  const int type = value.metaType().id();
  if (type == QMetaType::ULongLong || type == QMetaType::UInt) return true;
  if (type == QMetaType::LongLong || type == QMetaType::Int) return value.toLongLong() >= 0;
  return false;
}

// The records of the file; an unreadable or malformed one gives none.
QList<MapCache::Record> readRecords(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  Error error;
  const QVariant root = platform::PropertyList::read(path, &error);
  if (root.metaType().id() != QMetaType::QVariantList) return {};
  QList<MapCache::Record> out;
  for (const QVariant& element : root.toList()) {
    if (element.metaType().id() != QMetaType::QVariantMap) return {};
    const QVariantMap entry = element.toMap();
    const QVariant md5 = entry.value(QLatin1String(kMd5Key));
    const QVariant group = entry.value(QLatin1String(kGroupKey));
    const QVariant major = entry.value(QLatin1String(kMajorKey));
    const QVariant minor = entry.value(QLatin1String(kMinorKey));
    if (md5.metaType().id() != QMetaType::QString || group.metaType().id() != QMetaType::QString ||
        !isUnsigned(major) || !isUnsigned(minor)) {
      return {};
    }
    out.append({md5.toString(), group.toString(), major.toULongLong(), minor.toULongLong()});
  }
  return out;
}

QVariantList toPropertyList(const QList<MapCache::Record>& records) {
  QVariantList out;
  for (const MapCache::Record& r : records) {
    out.append(QVariantMap{{QLatin1String(kMd5Key), r.md5},
                           {QLatin1String(kGroupKey), r.productGroupCode},
                           {QLatin1String(kMajorKey), r.majorVersion},
                           {QLatin1String(kMinorKey), r.minorVersion}});
  }
  return out;
}

Error fileError(CocoaErrorCode code, const QString& message, const QString& path) {
  Error error = Error::errorWithDomain(QLatin1String(kCocoaErrorDomain), code, message);
  error.userInfo().insert(QLatin1String(kFilePathErrorKey), path);
  return error;
}

}  // namespace

MapCache& MapCache::forKind(Kind kind) {
  static MapCache universal(Kind::UniversalMaps);
  static MapCache cards(Kind::UpdatableSdCardMaps);
  return kind == Kind::UniversalMaps ? universal : cards;
}

QString MapCache::folderPath() const {
  return NonVol::appSupportPath() +
         (mKind == Kind::UniversalMaps ? QStringLiteral("/UniversalMaps") : QStringLiteral("/UpdatableSdCardMap"));
}

QString MapCache::recordPath() const {
  return NonVol::appSupportPath() + (mKind == Kind::UniversalMaps ? QStringLiteral("/universalMaps.plist")
                                                                  : QStringLiteral("/updatableSdCardMap.plist"));
}

std::optional<QString> MapCache::hexMd5FromBase64(const QString& base64, Error* error) {
  const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  bool plain = true;
  for (const QChar c : base64) {
    if (c.unicode() > 0x7f || c.isSpace()) plain = false;
  }
  if (!decoded || !plain || decoded.decoded.isEmpty()) {
    if (error) *error = universalMapError(kUniversalMapDownloadError, QStringLiteral("The MD5 is not base64"));
    return std::nullopt;
  }
  return QString::fromLatin1(decoded.decoded.toHex());
}

std::optional<QString> MapCache::localPath(const QString& md5Base64, Error* error) const {
  if (md5Base64.isEmpty()) {
    if (error) *error = universalMapError(kUniversalMapDownloadError, QStringLiteral("The map file has no MD5"));
    return std::nullopt;
  }
  const auto hex = hexMd5FromBase64(md5Base64, error);
  if (!hex) return std::nullopt;
  return folderPath() + QLatin1Char('/') + *hex;
}

QList<MapCache::Record> MapCache::storedRecords() const {
  std::lock_guard lock(mMutex);
  return readRecords(recordPath());
}

std::unique_ptr<MapCache::Lease> MapCache::prune(const QList<Record>& incoming, Error* error) {
  // The incoming files must have names before anything is changed.
  QList<QString> incomingNames;
  for (const Record& record : incoming) {
    const auto hex = hexMd5FromBase64(record.md5, error);
    if (!hex) return nullptr;
    incomingNames.append(*hex);
  }

  std::lock_guard lock(mMutex);
  const QString folder = folderPath();
  if (!safelyCreateDirectoryAtPath(folder)) {
    if (error) *error = fileError(kFileWriteUnknownError, QStringLiteral("The map cache cannot be made"), folder);
    return nullptr;
  }

  QList<Record> records;
  for (const Record& record : readRecords(recordPath()) + incoming) {
    if (!hexMd5FromBase64(record.md5)) {
      DLOG_WARN("Dropping a map cache record without a usable MD5 ({})", record.productGroupCode);
      continue;
    }
    if (!records.contains(record)) records.append(record);
  }

  // Each product group keeps the entries of its newest release.
  QHash<QString, std::pair<quint64, quint64>> newest;
  for (const Record& r : records) {
    const auto release = std::make_pair(r.majorVersion, r.minorVersion);
    auto it = newest.find(r.productGroupCode);
    if (it == newest.end() || it.value() < release) newest.insert(r.productGroupCode, release);
  }
  records.removeIf([&](const Record& r) {
    return newest.value(r.productGroupCode) != std::make_pair(r.majorVersion, r.minorVersion);
  });

  Error writeError;
  if (!platform::PropertyList::write(recordPath(), toPropertyList(records), true, &writeError)) {
    if (error) *error = writeError;
    return nullptr;
  }

  QSet<QString> kept;
  for (const Record& r : records) kept.insert(*hexMd5FromBase64(r.md5));
  QList<QString> inUse = incomingNames;
  for (auto it = mInUse.cbegin(); it != mInUse.cend(); ++it) inUse.append(it.key());
  for (const QString& name : inUse) {
    kept.insert(name);
    kept.insert(name + QStringLiteral(".partial"));  // a download under way
  }

  QDir dir(folder);
  const QStringList entries =
      dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : entries) {
    if (kept.contains(name)) continue;
    const QString path = folder + QLatin1Char('/') + name;
    // A folder with everything in it; a link is removed, never what it leads to.
    const bool removed = safelyRemoveItemAtPath(path);
    if (!removed) {
      if (error)
        *error = fileError(kFileWriteNoPermissionError, QStringLiteral("A map cache entry cannot be removed"), path);
      return nullptr;
    }
  }
  for (const QString& name : incomingNames) ++mInUse[name];
  return std::unique_ptr<Lease>(new Lease(*this, incomingNames));
}

void MapCache::release(const QList<QString>& names) {
  std::lock_guard lock(mMutex);
  for (const QString& name : names) {
    auto it = mInUse.find(name);
    if (it != mInUse.end() && --it.value() <= 0) mInUse.erase(it);
  }
}

MapCache::Lease::~Lease() { mCache.release(mNames); }
