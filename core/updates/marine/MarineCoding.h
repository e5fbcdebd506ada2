#pragma once
// What the marine records share: reading numbers and lists of the marine services' JSON, and
// coding fields that may be absent (an absent list is written as nil, not as an empty array).

#include "ipc-coder/IPCCoder.h"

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

namespace marine_coding {

// A list of records that may be absent.
template <CodedRecord T>
void codeOptionalRecordList(Coder& c, const std::optional<QList<T>>& value) {
  if (value) c.encodeRecordArray<T>(*value);
  else c.encodeNil();
}
template <CodedRecord T>
void codeOptionalRecordList(Decoder& d, std::optional<QList<T>>& value) {
  value.reset();
  if (!d.beginEntry()) return;
  if (d.peekCode() == coder_codes::kNil) {
    d.skipCode();
    return;
  }
  value = d.decodeRecordArray<T>();
}

// An untyped array that may be absent.
inline void codeOptionalArray(Coder& c, const std::optional<QVariantList>& value) {
  if (value) c.encodeArray(*value);
  else c.encodeNil();
}
inline void codeOptionalArray(Decoder& d, std::optional<QVariantList>& value) {
  value.reset();
  if (!d.beginEntry()) return;
  if (d.peekCode() == coder_codes::kNil) {
    d.skipCode();
    return;
  }
  value = d.decodeArray();
}

// An unsigned size written as a signed 64-bit value.
inline void codeUnsignedAsSigned(Coder& c, const quint64& value) { c.encodeInt64(qint64(value)); }
inline void codeUnsignedAsSigned(Decoder& d, quint64& value) { value = quint64(d.decodeInt64()); }

// A list of unit identifiers, each a number object.
inline void codeUnitIds(Coder& c, const QList<quint32>& values) {
  QVariantList list;
  for (const quint32 v : values) list.append(QVariant::fromValue(v));
  c.encodeArray(list);
}
inline void codeUnitIds(Decoder& d, QList<quint32>& values) {
  values.clear();
  const QVariantList list = d.decodeArray();
  for (const QVariant& v : list) {
    bool ok = false;
    const qulonglong number = v.toULongLong(&ok);
    if (!ok || number > 0xFFFFFFFFull) {
      d.fail(QStringLiteral("A unit identifier was expected"));
      values.clear();
      return;
    }
    values.append(quint32(number));
  }
}

}  // namespace marine_coding
