#pragma once
// URLs from untidy text, and query parsing.

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

// Trims the text and percent-encodes what is not allowed in a URL, unless the text already
// holds "%20" (then it counts as encoded). Nothing for a value that is no string or is empty.
std::optional<QString> prepareString(const QVariant& value);
std::optional<QUrl> safeURLWithString(const QVariant& value);
std::optional<QUrl> safeURLWithUTF8String(const char* utf8);
// The prepared text resolved against the base URL (RFC 3986).
std::optional<QUrl> safeURLWithString(const QVariant& value, const QUrl& relativeTo);

// Keys (lower-cased) and values of the URL's query, percent-decoded; "+" stays "+". Nothing
// when the query does not split into key and value pairs; an empty map without query.
std::optional<QMap<QString, QString>> queryParametersDictionary(const QUrl& url);
