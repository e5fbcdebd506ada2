#include "core/DLC/DLCJson.h"

#include "core/Shared/Query/SafeJSON.h"
#include "platform/Log.h"

namespace dlcjson {

QString text(const QJsonObject& json, const char* key) {
  return SafeJSON::safeStringForKey(json, QLatin1String(key)).value_or(QString());
}

std::optional<QStringList> stringList(const QJsonObject& json, const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (!value.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& element : value.toArray()) {
    if (element.isString()) out.append(element.toString());
  }
  return out;
}

QList<QJsonObject> objectList(const QJsonObject& json, const char* key) {
  QList<QJsonObject> out;
  for (const QJsonValue& element : json.value(QLatin1String(key)).toArray()) {
    if (element.isObject()) out.append(element.toObject());
    else DLOG_WARN("An element of \"{}\" is no JSON object. Ignoring...", key);
  }
  return out;
}

QJsonObject object(const QJsonObject& json, const char* key) { return json.value(QLatin1String(key)).toObject(); }

qint64 int64(const QJsonObject& json, const char* key) {
  return SafeJSON::safeIntegerForKey<qint64>(json, QLatin1String(key)).value_or(0);
}

quint64 uint64(const QJsonObject& json, const char* key) {
  return SafeJSON::safeIntegerForKey<quint64>(json, QLatin1String(key)).value_or(0);
}

bool boolean(const QJsonObject& json, const char* key) {
  return SafeJSON::safeNumberForKey(json, QLatin1String(key)).value_or(0) != 0;
}

std::optional<qint64> integerValue(const QJsonObject& json, const char* key) {
  const auto value = SafeJSON::safeObjectForKey(json, QLatin1String(key));
  if (!value) return std::nullopt;
  if (value->isString()) {
    const QString digits = value->toString().trimmed();
    qsizetype end = 0;
    if (end < digits.size() && (digits[end] == QLatin1Char('-') || digits[end] == QLatin1Char('+'))) ++end;
    while (end < digits.size() && digits[end].isDigit() && digits[end].unicode() < 128) ++end;
    bool ok = false;
    const qint64 number = digits.left(end).toLongLong(&ok);
    return ok ? number : 0;
  }
  return SafeJSON::integerFromValue<qint64>(*value).value_or(0);
}

}  // namespace dlcjson
