#pragma once
// Coding helpers the map records share: lists that may be absent (written as nil, not as an
// empty array), numbers that may be absent, and lists of records held by shared pointers (a
// record of a subclass is written as the class of the list).

#include "ipc-coder/IPCCoder.h"

#include <memory>
#include <optional>

namespace mapcoding {

inline void codeOptionalStringList(Coder& c, const std::optional<QStringList>& value) {
  if (value) c.encodeStringArray(*value);
  else c.encodeNil();
}
inline void codeOptionalStringList(Decoder& d, std::optional<QStringList>& value) {
  value.reset();
  if (!d.beginEntry()) return;
  if (d.peekCode() == coder_codes::kNil) {
    d.skipCode();
    return;
  }
  value = d.decodeStringArray();
}

// A whole number that may be absent, written as a number object.
inline void codeOptionalInteger(Coder& c, const std::optional<qint64>& value) {
  if (value) c.encodeObject(QVariant(*value));
  else c.encodeNil();
}
inline void codeOptionalInteger(Decoder& d, std::optional<qint64>& value) {
  const QVariant object = d.decodeObject();
  value.reset();
  if (d.hasError() || !object.isValid()) return;
  bool ok = false;
  const qint64 number = object.toLongLong(&ok);
  if (ok) value = number;
  else d.fail(QStringLiteral("A number was expected"));
}

// A URL written as a URL object.
inline void codeURLObject(Coder& c, const std::optional<QUrl>& value) {
  if (value) c.encodeURL(*value);
  else c.encodeNil();
}
inline void codeURLObject(Decoder& d, std::optional<QUrl>& value) {
  const QUrl url = d.decodeURL();
  value = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
}

inline void codeOptionalDate(Coder& c, const std::optional<QDateTime>& value) {
  c.encodeDate(value.value_or(QDateTime()));
}
inline void codeOptionalDate(Decoder& d, std::optional<QDateTime>& value) {
  const QDateTime date = d.decodeDate();
  value = date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// Lists of records held by pointer: each element is written as T (its base fields only).
template <typename T, typename P>
void codePointerList(Coder& c, const QList<std::shared_ptr<P>>& values) {
  c.encodeArrayOf(values, [](Coder& coder, const std::shared_ptr<P>& value) {
    if (value) coder.encodeRecord(static_cast<const T&>(*value));
    else coder.encodeNil();
  });
}
template <typename T, typename P>
void codePointerList(Decoder& d, QList<std::shared_ptr<P>>& values) {
  values.clear();
  d.decodeArrayOf([&](Decoder& decoder) { values.append(std::make_shared<T>(decoder.decodeRecord<T>())); });
  if (d.hasError()) values.clear();
}

template <typename T, typename P>
void codeOptionalPointer(Coder& c, const std::shared_ptr<P>& value) {
  if (value) c.encodeRecord(static_cast<const T&>(*value));
  else c.encodeNil();
}
template <typename T, typename P>
void codeOptionalPointer(Decoder& d, std::shared_ptr<P>& value) {
  const auto record = d.decodeOptionalRecord<T>();
  value = record ? std::make_shared<T>(*record) : nullptr;
}

// Element-wise equality of pointer lists (two null elements are equal).
template <typename P>
bool samePointees(const QList<std::shared_ptr<P>>& a, const QList<std::shared_ptr<P>>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i]) {
      if (a[i] || b[i]) return false;
      continue;
    }
    if (!(*a[i] == *b[i])) return false;
  }
  return true;
}

}  // namespace mapcoding
