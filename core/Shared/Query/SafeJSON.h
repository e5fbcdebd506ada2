#pragma once
// Null-safe reading of dictionaries decoded from JSON.

#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace SafeJSON {

// The value, or nothing when the key is absent or holds null.
inline std::optional<QJsonValue> safeObjectForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  return value;
}

// The value when it is a string.
inline std::optional<QString> safeStringForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// The value when it is a number or a boolean (a boolean reads as 0 or 1).
inline std::optional<double> safeNumberForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isDouble()) return value.toDouble();
  if (value.isBool()) return value.toBool() ? 1.0 : 0.0;
  return std::nullopt;
}

}  // namespace SafeJSON
