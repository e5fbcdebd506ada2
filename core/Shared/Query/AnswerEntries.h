#pragma once
// How many entries of a web answer its readers decode. A decoded entry takes far more memory than
// its bytes (an empty object "{}," is three bytes and about a kilobyte decoded; an empty element
// of a repeated protobuf message field is two bytes and a message object), so the byte cap of
// AnswerLimits.h alone lets a small answer of empty entries take gigabytes. The entries are
// counted on the bytes before anything is decoded; an answer over the count is refused whole,
// with a warning in the log. Every reader of a JSON answer decodes it through jsonDocument()
// (query::parseJson does), every reader of a protobuf answer through decodeProto()
// (query::parseProto does).

#include "platform/Error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

namespace google::protobuf {
class Descriptor;
class Message;
}  // namespace google::protobuf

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
// The entries of a protobuf answer of `type`: every element of its repeated fields at any depth
// (packed ones each), every message field as it comes (each can be an object of its own), and
// every field the type does not know (the decoder keeps those too), the count stopping once past
// `stopAfter`; -1 when the bytes are no message of that type. The decoded message then holds at
// most that many objects and elements, each at most one message object of the largest type in
// the answer or one element of a list, besides the bytes of its texts, which the byte cap bounds:
// at the count, the largest elements of the answers read (138 bytes) take under 30 MiB.
qsizetype countProtoEntries(const QByteArray& data, const google::protobuf::Descriptor& type, qsizetype stopAfter);
// Decodes a protobuf answer into `message`, in place of ParseFromArray: one with more than
// `maximumEntries` entries is refused before it is decoded and logged.
enum class ProtoDecoding { Decoded, Unparsable, TooManyEntries };
ProtoDecoding decodeProto(const QByteArray& data, google::protobuf::Message& message,
                          qsizetype maximumEntries = kMaximumAnswerEntries);
// The message of an answer refused for its entries.
QString entriesRefused(qsizetype maximumEntries = kMaximumAnswerEntries);

}  // namespace answer
