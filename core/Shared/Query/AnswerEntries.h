#pragma once
// How many entries of a JSON web answer its readers decode. A decoded entry takes far more
// memory than its bytes (an empty object "{}," is three bytes and about a kilobyte decoded), so
// the byte cap of AnswerLimits.h alone lets a small answer of empty entries take gigabytes. The
// entries are counted on the bytes before anything is decoded; an answer over the count is
// refused whole, with a warning in the log. Every reader of a JSON answer decodes it through
// jsonDocument() (query::parseJson does).

#include "platform/Error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

namespace answer {

// The entries of one JSON answer: its objects and arrays, and every member or element after
// the first of each. The longest lists served are a few thousand entries.
inline constexpr qsizetype kMaximumAnswerEntries = 200'000;

// The JSON document of an answer, in place of QJsonDocument::fromJson: an answer with more than
// `maximumEntries` entries is refused before it is decoded and logged, with the parse error
// QJsonParseError::DocumentTooLarge (entriesRefused() gives its text).
QJsonDocument jsonDocument(const QByteArray& data, QJsonParseError* error = nullptr,
                           qsizetype maximumEntries = kMaximumAnswerEntries);
// The entries of a JSON text as kMaximumAnswerEntries counts them, the count stopping once past
// `stopAfter`.
qsizetype countJsonEntries(const QByteArray& data, qsizetype stopAfter);
// The message of an answer refused for its entries.
QString entriesRefused(qsizetype maximumEntries = kMaximumAnswerEntries);

}  // namespace answer
