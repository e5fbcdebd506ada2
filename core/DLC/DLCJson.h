#pragma once
// Lenient readers of the content and universal-map answers: a value of another JSON type than
// the one a field expects counts as absent, and a list element that is not an object is left out
// with a warning naming the list.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace dlcjson {

// The text under the key; a null string when absent or not text.
QString text(const QJsonObject& json, const char* key);
// The strings of the array under the key (other elements left out); nothing when the key holds
// no array.
std::optional<QStringList> stringList(const QJsonObject& json, const char* key);
// The objects of the array under the key, in order; other elements are left out with a warning.
QList<QJsonObject> objectList(const QJsonObject& json, const char* key);
// The object under the key; an empty object when absent or not an object.
QJsonObject object(const QJsonObject& json, const char* key);
// A number read as T (see SafeJSON::integerFromValue); 0 when absent, no number or out of range.
qint64 int64(const QJsonObject& json, const char* key);
quint64 uint64(const QJsonObject& json, const char* key);
bool boolean(const QJsonObject& json, const char* key);
// The integer value of any value: a number without its fraction, a boolean as 0 or 1, text read
// as a leading decimal integer (0 when it starts otherwise); nothing when absent or null.
std::optional<qint64> integerValue(const QJsonObject& json, const char* key);

}  // namespace dlcjson
