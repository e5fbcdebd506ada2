#pragma once
// What the marine records share: reading numbers and lists of the marine services' JSON.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariantList>
#include <cmath>
#include <optional>

namespace marine_json {

// A whole, non-negative number below 2^64; anything else (negative, fractional, not a number,
// too large) is absent. Sizes and identifiers of the marine services are read this way.
inline std::optional<quint64> unsignedFromValue(const QJsonValue& value) {
  if (value.isBool()) return quint64(value.toBool() ? 1 : 0);
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number < 0 || std::trunc(number) != number) return std::nullopt;
  if (number >= std::ldexp(1.0, 64)) return std::nullopt;
  // Below 2^63 the exact integer is kept (QJsonValue holds integers above 2^53 exactly).
  const qint64 exact = value.toInteger(-1);
  if (exact >= 0) return quint64(exact);
  return quint64(number);
}
inline quint64 unsignedForKey(const QJsonObject& object, const QString& key) {
  return unsignedFromValue(object.value(key)).value_or(0);
}
// A truth value: a boolean, or a number other than 0; absent or any other kind is false.
inline bool boolForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isBool()) return value.toBool();
  if (value.isDouble()) return value.toDouble() != 0;
  return false;
}
// The string, or a null string when the value is absent, null or not a string.
inline QString stringForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  return value.isString() ? value.toString() : QString();
}
// The object elements of an array (other elements left out); empty when the value is no array.
inline QList<QJsonObject> objectsForKey(const QJsonObject& object, const QString& key) {
  QList<QJsonObject> out;
  for (const QJsonValue& element : object.value(key).toArray()) {
    if (element.isObject()) out.append(element.toObject());
  }
  return out;
}
// The string elements of an array.
inline QStringList stringsForKey(const QJsonObject& object, const QString& key) {
  QStringList out;
  for (const QJsonValue& element : object.value(key).toArray()) {
    if (element.isString()) out.append(element.toString());
  }
  return out;
}

}  // namespace marine_json
