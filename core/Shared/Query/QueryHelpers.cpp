#include "core/Shared/Query/QueryHelpers.h"

#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

namespace query {

namespace {
QString failedToParse(const char* messageName) {
  return QStringLiteral("Failed to parse %1 from data").arg(QLatin1String(messageName));
}
}  // namespace

QUrl resolve(const QString& path, const QUrl& base) {
  // The path is already encoded (literal text and encodeComponent() values), so it is taken as
  // it is: escaping it again would turn "%2B" into "%252B".
  const QUrl relative = QUrl::fromEncoded(path.trimmed().toUtf8(), QUrl::StrictMode);
  if (!relative.isValid() || path.trimmed().isEmpty()) return {};
  return base.resolved(relative);
}

URLRequest jsonPost(const QString& path, const QJsonObject& body, bool acceptJson) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(resolve(path, ServerUtil::serverURL()));
  request.setHttpMethod("POST");
  if (acceptJson) request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  return request;
}

std::optional<QJsonDocument> parseJson(const QByteArray& data, Error* error, const char* logPrefix) {
  QJsonParseError parseError{};
  QJsonDocument doc = answer::jsonDocument(data, &parseError);
  if (parseError.error == QJsonParseError::NoError) return doc;
  const QString description =
      parseError.error == QJsonParseError::DocumentTooLarge ? answer::entriesRefused() : parseError.errorString();
  if (logPrefix) DLOG_ERROR("{}: Error deserializing JSON object: {}", logPrefix, description);
  if (error)
    *error = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kPropertyListReadCorruptError, description);
  return std::nullopt;
}

std::optional<QJsonObject> parseJsonObject(const QByteArray& data, Error* error, const char* logPrefix) {
  Error parseError;
  const auto document = parseJson(data, &parseError, logPrefix);
  if (!document) {
    if (!logPrefix) DLOG_ERROR("Error deserializing JSON object: {}", parseError.localizedDescription());
    if (error) *error = parseError;
    return std::nullopt;
  }
  return document->object();
}

Error parseFailedError(const char* messageName) {
  return serverRequestError(kServerRequestParseError, failedToParse(messageName));
}

bool parseProto(const QByteArray& data, google::protobuf::Message& message, const char* messageName, Error* error) {
  return parseProto(data, message, failedToParse(messageName), error);
}

bool parseProto(const QByteArray& data, google::protobuf::Message& message, const QString& failureDescription,
                Error* error) {
  switch (answer::decodeProto(data, message)) {
    case answer::ProtoDecoding::Decoded: return true;
    case answer::ProtoDecoding::TooManyEntries:
      serverRequestError(kServerRequestParseError, answer::entriesRefused()).assignTo(error);
      return false;
    case answer::ProtoDecoding::Unparsable: break;
  }
  serverRequestError(kServerRequestParseError, failureDescription).assignTo(error);
  return false;
}

bool requireValues(std::initializer_list<std::pair<const char*, QString>> values, const char* query, Error* error) {
  for (const auto& [name, value] : values) {
    if (!value.isEmpty()) continue;
    DLOG_ERROR("{}: the {} is missing; nothing is sent", query, name);
    if (error)
      *error = serverRequestError(kServerRequestNoRequestError,
                                  QStringLiteral("The %1 is missing.").arg(QLatin1String(name)));
    return false;
  }
  return true;
}

std::optional<OAuthInfo> deviceSignIn(quint32 unitId, const char* className, Error* error) {
  Error readError;
  auto info = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitId, &readError);
  if (info && info->toToken()) return info;
  DLOG_ERROR("{}: Error retrieving OAuth info for device: {}, {}", className, unitId,
             readError.domain().isEmpty() ? QStringLiteral("no sign-in stored") : readError.localizedDescription());
  if (error) {
    *error = !readError.domain().isEmpty()
                 ? readError
                 : Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelNoFitnessSignInError,
                                          QStringLiteral("No fitness-service sign-in for device %1.").arg(unitId));
  }
  return std::nullopt;
}

std::optional<URLRequest> signedRequest(const QUrl& url, const std::optional<OAuthInfo>& info, quint32 unitId,
                                        const char* className, Error* error, const Error* readError) {
  const auto token = info ? info->toToken() : std::nullopt;
  if (!token) {
    DLOG_ERROR("{}: Error retrieving OAuth info for device: {}, {}", className, unitId,
               readError ? readError->localizedDescription() : QStringLiteral("no sign-in token"));
    if (error)
      *error = readError
                   ? *readError
                   : Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelNoFitnessSignInError,
                                            QStringLiteral("No fitness-service sign-in for device %1.").arg(unitId));
    return std::nullopt;
  }
  return DodozeHeaders::dodozeRequestWithURL(url, OAuthUtil::sharedInstance().consumer(), *token);
}

bool textReadsAsTrue(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) ++i;
  while (i < text.size() && text.at(i) == QLatin1Char('0')) ++i;
  if (i >= text.size()) return false;
  const QChar c = text.at(i);
  return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
         (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

}  // namespace query
