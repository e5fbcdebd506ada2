#pragma once
// Reading the map download details answer: values through the safe JSON readers (null or a
// value of another type counts as absent, a missing flag is false and a missing number 0), and
// the "Urls" entries of contents and additions. Only the map records' readers use it.

#include "core/Shared/Query/SafeJSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

namespace mapjson {

inline constexpr qint64 kUrlTypeDeliverable = 1;
inline constexpr qint64 kUrlTypeManifest = 2;
inline constexpr qint64 kUrlTypeCoverageImage = 4;

// The text under the key; null when absent or not text.
inline QString text(const QJsonObject& json, const char* key) {
  return SafeJSON::safeStringForKey(json, QLatin1String(key)).value_or(QString());
}
inline bool flag(const QJsonObject& json, const char* key) {
  return SafeJSON::safeNumberForKey(json, QLatin1String(key)).value_or(0) != 0;
}
inline QJsonArray array(const QJsonObject& json, const char* key) { return json.value(QLatin1String(key)).toArray(); }

// The last path component of an address, the name a downloaded file gets.
inline QString lastPathComponent(const QString& address) {
  const QUrl url(address);
  const QString path = url.isValid() ? url.path() : address;
  return path.section(QLatin1Char('/'), -1);
}

struct UrlEntry {
  qint64 type = 0;
  QString url;
  QString md5;
  std::optional<qint64> size;  // none when the entry gives no "Size"

  quint64 sizeInBytes() const { return size && *size > 0 ? quint64(*size) : 0; }
};

// The "Urls" entries that give both a numeric type and a text address, in answer order.
inline QList<UrlEntry> urlsOf(const QJsonObject& json) {
  QList<UrlEntry> out;
  for (const QJsonValue& value : array(json, "Urls")) {
    const QJsonObject entry = value.toObject();
    const auto type = SafeJSON::safeIntegerForKey<qint64>(entry, QStringLiteral("Type"));
    const auto url = SafeJSON::safeStringForKey(entry, QStringLiteral("Url"));
    if (!type || !url) continue;
    out.append({*type, *url, text(entry, "Md5"), SafeJSON::safeIntegerForKey<qint64>(entry, QStringLiteral("Size"))});
  }
  return out;
}

}  // namespace mapjson
