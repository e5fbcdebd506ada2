#include "UtilLib/URLAdditions.h"

#include "platform/Log.h"

#include <QRegularExpression>
#include <string_view>

std::optional<QString> prepareString(const QVariant& value) {
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  const QString trimmed = value.toString().trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (trimmed.contains(QLatin1String("%20"))) return trimmed;
  // Everything outside the URL characters of RFC 2396 (with % and #) is escaped.
  static constexpr std::string_view kAllowed = "-_.!~*'();/?:@&=+$,%#";
  static constexpr char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  for (const char ch : trimmed.toUtf8()) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kAllowed.find(char(c)) != std::string_view::npos) {
      out.append(char(c));
    } else {
      out.append('%').append(kHex[c >> 4]).append(kHex[c & 15]);
    }
  }
  return QString::fromLatin1(out);
}

std::optional<QUrl> safeURLWithString(const QVariant& value) {
  const auto prepared = prepareString(value);
  if (!prepared) return std::nullopt;
  QUrl url(*prepared, QUrl::StrictMode);
  if (!url.isValid() || url.isEmpty()) return std::nullopt;
  return url;
}

std::optional<QUrl> safeURLWithUTF8String(const char* utf8) {
  if (!utf8) return std::nullopt;
  return safeURLWithString(QString::fromUtf8(utf8));
}

std::optional<QUrl> safeURLWithString(const QVariant& value, const QUrl& relativeTo) {
  const auto relative = safeURLWithString(value);
  if (!relative) return std::nullopt;
  const QUrl resolved = relativeTo.resolved(*relative);
  if (!resolved.isValid()) return std::nullopt;
  return resolved;
}

std::optional<QMap<QString, QString>> queryParametersDictionary(const QUrl& url) {
  QMap<QString, QString> out;
  if (!url.hasQuery()) return out;
  const QString query = url.query(QUrl::FullyEncoded);
  static const QRegularExpression kSeparators(QStringLiteral("[=&]"));
  const QStringList pieces = query.split(kSeparators);
  if (pieces.size() % 2 != 0) {
    DLOG_ERROR("Invalid NSURL query: {}", query);
    return std::nullopt;
  }
  for (qsizetype i = 0; i < pieces.size(); i += 2) {
    const QString key = QUrl::fromPercentEncoding(pieces.at(i).toUtf8()).toLower();
    out.insert(key, QUrl::fromPercentEncoding(pieces.at(i + 1).toUtf8()));
  }
  return out;
}
