#pragma once
// Path joining, safe file names, GUID text, regex tests, wide strings and hex text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

// Adds one path component with exactly one separator between.
QString stringByAppendingPath(const QString& base, const QString& component);
// Adds each component, then standardises: a leading "~" expanded, empty and "." components
// removed, ".." taking away the component before it, no trailing separator.
QString stringByAppendingPathComponents(const QString& base, const QStringList& components);
// Adds "/" unless the text already ends with one.
QString stringByAppendingTrailingSlash(const QString& text);

// A new random UUID as 36 upper-case characters.
QString nsGuid();

// True when the ICU pattern matches anywhere in the text; an invalid pattern matches nothing.
bool matchesRegex(const QString& text, const QString& pattern, bool ignoreCase = false);
// The text with ICU pattern syntax escaped, to match it literally.
QString escapedRegexPattern(const QString& text);

// One safe path segment: without \ / " * : < > ? | and control or format characters, spaces
// and tabs trimmed at both ends, and never "." or "..".
QString sanitizedFilePathString(const QString& text);

// Wide strings of 4-byte characters holding UTF-32 code points.
QString stringWithWString(const std::wstring& wide);
std::wstring getWString(const QString& text);

// Bytes from hex text read two characters at a time ("0aFF" gives 0x0A 0xFF).
QByteArray dataFromHexString(const QString& text);
