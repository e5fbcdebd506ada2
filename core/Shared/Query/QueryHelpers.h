#pragma once
// Small pieces the query objects share: resolving a path against a base URL, reading a JSON
// body with the parse error, and the signed and bearer forms of the common request.

#include "core/Shared/Query/URLRequest.h"
#include "platform/Error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <initializer_list>
#include <optional>
#include <utility>

class OAuthInfo;
class ServicesOAuthInfo;
namespace google::protobuf {
class Message;
}

namespace query {

// The path resolved against the base URL (a path starting with "/" replaces the base's path).
// The path is taken as encoded text: values put into it must be encoded with
// encodeComponent() first.
QUrl resolve(const QString& path, const QUrl& base);

// A POST of the compact JSON body to the path on the map-update service (ServerUtil::serverURL),
// with the common client headers and "Content-Type" (and, with `acceptJson`, "Accept")
// "application/json".
URLRequest jsonPost(const QString& path, const QJsonObject& body, bool acceptJson = true);

// The JSON document of a body; nothing with `error` set (NSCocoaErrorDomain 3840, the parser's
// description) when it does not parse. `logPrefix`, when given, names the query in the error
// line "<prefix>: Error deserializing JSON object: <description>".
std::optional<QJsonDocument> parseJson(const QByteArray& data, Error* error, const char* logPrefix = nullptr);
// The top-level object of a JSON body (a body whose top level is no object reads as an empty
// object); nothing with `error` set, as parseJson, when it does not parse. The failure is logged
// always: "Error deserializing JSON object: <description>" without `logPrefix`.
std::optional<QJsonObject> parseJsonObject(const QByteArray& data, Error* error, const char* logPrefix = nullptr);

// The error of a binary answer that does not parse as `messageName` (domain "ServerRequest",
// kServerRequestParseError, "Failed to parse <messageName> from data").
Error parseFailedError(const char* messageName);
// Decodes a binary answer into `message` (answer::decodeProto); false with `error` set when it
// does not parse (parseFailedError, or the ServerRequest parse error with `failureDescription`)
// or holds more entries than are read (the same code, answer::entriesRefused()).
bool parseProto(const QByteArray& data, google::protobuf::Message& message, const char* messageName, Error* error);
bool parseProto(const QByteArray& data, google::protobuf::Message& message, const QString& failureDescription,
                Error* error);

// True when no value is empty. Otherwise the first empty one (name, value) is logged as missing
// ("<query>: the <name> is missing; nothing is sent") and `error` is set to a ServerRequest error
// (kServerRequestNoRequestError, "The <name> is missing.") for a query that must not be sent without it.
bool requireValues(std::initializer_list<std::pair<const char*, QString>> values, const char* query, Error* error);

// The common request signed with the shared consumer and the device's token; nothing with
// `error` set when the record gives no token.
std::optional<URLRequest> signedRequest(const QUrl& url, const std::optional<OAuthInfo>& info, quint32 unitId,
                                        const char* className, Error* error, const Error* readError = nullptr);

// The device's fitness-service sign-in from the keychain, logging and setting `error` when
// there is none.
std::optional<OAuthInfo> deviceSignIn(quint32 unitId, const char* className, Error* error);

// The truth of a text as web answers and settings definitions write it: after white space, an
// optional sign and leading zeros, a Y or T (either case) or a digit 1 to 9.
bool textReadsAsTrue(const QString& text);

}  // namespace query
