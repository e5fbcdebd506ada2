#pragma once
// How much of a web answer its readers take in. An answer's body beyond kMaximumAnswerSize is
// refused as a whole (ServerRequest stops the transfer there, before any reader sees it). A text
// field beyond its cap is left out, as if the answer had not carried it, with a warning that
// names the field and its length: nothing that long is stored, shown or logged. Every reader of a
// JSON or protobuf answer takes its texts through here (SafeJSON's string reads do).

#include "platform/Error.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace answer {

// The largest body of one answer: the catalogues and update lists are a few hundred kilobytes,
// ephemeris files a few megabytes.
inline constexpr qsizetype kMaximumAnswerSize = 16 * 1024 * 1024;
// The characters of one text field: names, identifiers, codes, URLs and tokens are far shorter.
inline constexpr qsizetype kMaximumFieldLength = 64 * 1024;
// The characters of a text shown whole (release notes, consent texts).
inline constexpr qsizetype kMaximumDocumentLength = 1024 * 1024;
// The characters of a code (a country or language code, a part number).
inline constexpr qsizetype kMaximumCodeLength = 64;

// True when an answer of `size` bytes is within kMaximumAnswerSize; else false with `error` set
// (kServerRequestUnreadableResponseError of "ServerRequest").
bool withinAnswerSize(qint64 size, Error* error);

// The text when it has at most `maximum` characters; nothing (logged, with `field`) when longer.
std::optional<QString> text(const QString& value, QStringView field, qsizetype maximum = kMaximumFieldLength);
// A protobuf string (UTF-8) as text, the same way.
std::optional<QString> text(const std::string& utf8, QStringView field, qsizetype maximum = kMaximumFieldLength);
// A protobuf string as text, empty when too long (protobuf fields have no "absent" but empty).
QString protoText(const std::string& utf8, QStringView field, qsizetype maximum = kMaximumFieldLength);

}  // namespace answer
