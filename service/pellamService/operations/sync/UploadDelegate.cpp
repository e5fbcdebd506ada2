#include "service/pellamService/operations/sync/UploadDelegate.h"

#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "service/pellamService/operations/sync/SyncUploadFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// A JSON number without its fraction, or the decimal integer a text begins with; 0 otherwise.
qint64 integerOf(const QJsonValue& value) {
  if (value.isDouble()) return SafeJSON::integerFromNumber<qint64>(value.toDouble()).value_or(0);
  if (value.isString() && value.toString().size() <= answer::kMaximumCodeLength) {
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?\\d+"));
    const auto match = leading.match(value.toString());
    if (match.hasMatch()) return match.captured(0).trimmed().toLongLong();
  }
  return 0;
}

// A JSON text unchanged; a null text for anything else and for a text beyond the answer caps
// (answer::text, which logs the field).
QString textOf(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isString()) return QString();
  return answer::text(value.toString(), key).value_or(QString());
}

template <typename Record>
QList<Record> recordsOf(const QJsonValue& value) {
  QList<Record> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& element : value.toArray()) {
    if (element.isObject()) out.append(Record(element.toObject()));
  }
  return out;
}

}  // namespace

UploadMessage::UploadMessage(const QJsonObject& json)
    : mContent(textOf(json, QStringLiteral("content"))), mCode(integerOf(json.value(QStringLiteral("code")))) {}

UploadOutcome::UploadOutcome(const QJsonObject& json)
    : mInternalId(integerOf(json.value(QStringLiteral("internalId")))),
      mExternalId(textOf(json, QStringLiteral("externalId"))),
      mMessages(recordsOf<UploadMessage>(json.value(QStringLiteral("messages")))) {}

UploadDetailedImporterResult::UploadDetailedImporterResult(const QJsonObject& json)
    : mUploadId(integerOf(json.value(QStringLiteral("uploadId")))),
      mOwner(integerOf(json.value(QStringLiteral("owner")))),
      mProcessingTime(integerOf(json.value(QStringLiteral("processingTime")))),
      mIpAddress(textOf(json, QStringLiteral("ipAddress"))),
      mFileName(textOf(json, QStringLiteral("fileName"))),
      mSuccesses(recordsOf<UploadOutcome>(json.value(QStringLiteral("successes")))),
      mFailures(recordsOf<UploadOutcome>(json.value(QStringLiteral("failures")))) {}

UploadResponse::UploadResponse(const HTTPURLResponse& response, const std::optional<QJsonObject>& body,
                               bool analyticUpload)
    : mAnalyticUpload(analyticUpload), mResponseCode(response.statusCode) {
  if (body) {
    const QJsonValue detailed = body->value(QStringLiteral("detailedImportResult"));
    if (detailed.isObject()) mDetailedImportResult = UploadDetailedImporterResult(detailed.toObject());
    if (body->contains(QStringLiteral("status"))) mStatus = body->value(QStringLiteral("status"));
  }
  if (const auto delay = response.valueForHeaderField("location-in-milliseconds"))
    mDelayTime = integerOf(QJsonValue(QString::fromLatin1(*delay)));
  if (const auto location = response.valueForHeaderField("location"))
    mStatusUrl = answer::text(QString::fromUtf8(*location), u"location");
}

UploadDelegate::UploadDelegate(quint64 unitID, std::shared_ptr<SyncUploadFile> file, QString url, OAuthInfo oauth,
                               bool analyticUpload)
    : mUnitID(unitID),
      mUploadFile(std::move(file)),
      mUrl(std::move(url)),
      mOAuth(std::move(oauth)),
      mAnalyticUpload(analyticUpload) {}

UploadDelegate::UploadDelegate(quint64 unitID, std::shared_ptr<SyncUploadFile> file, QString url, bool analyticUpload)
    : mUnitID(unitID), mUploadFile(std::move(file)), mUrl(std::move(url)), mAnalyticUpload(analyticUpload) {}

QString UploadDelegate::description() const {
  return QStringLiteral("URL: %1 File Path: %2").arg(mUrl, mUploadFile ? mUploadFile->computerPath() : QString());
}

bool UploadDelegate::isAnswerStatus(int status, bool analyticUpload) {
  if (analyticUpload) return true;
  switch (status) {
    case kHttpStatusBadRequest:
    case kHttpStatusUnauthorized:
    case kHttpStatusForbidden:
    case kHttpStatusNotAcceptable:
    case kHttpStatusConflict:
    case kHttpStatusPreconditionFailed:
    case kHttpStatusPayloadTooLarge:
    case kHttpStatusUnsupportedMediaType:
    case kUploadStatusNotActiveTracker: return true;
    default: return status >= 200 && status <= 204;
  }
}

bool UploadDelegate::handleStatus(int status) { return isAnswerStatus(status, mAnalyticUpload); }

std::optional<URLRequest> UploadDelegate::createRequest(Error*) {
  const QUrl url(mUrl);
  const auto token = mOAuth ? mOAuth->toToken() : std::nullopt;
  URLRequest request = token ? DodozeHeaders::dodozeRequestWithURL(url, OAuthUtil::sharedInstance().consumer(), *token)
                             : DodozeHeaders::dodozeRequestWithURL(url);
  request.setHttpMethod("POST");
  request.setValue(QByteArrayLiteral("application/octet-stream"), QByteArrayLiteral("Content-Type"));
  // The body goes from the file as it is sent, never whole in memory.
  const QFileInfo file(mUploadFile ? mUploadFile->computerPath() : QString());
  if (file.isFile() && file.isReadable()) {
    request.setHttpBodyFile(file.filePath());
  } else {
    DLOG_WARN("UploadDelegate: cannot read {}; sent without a body", file.filePath());
  }
  if (mIsLastFile) request.setValue(QByteArrayLiteral("true"), QByteArrayLiteral("lastFile"));
  request.prepare();
  return request;
}

std::optional<UploadResponse> UploadDelegate::answer(const HTTPURLResponse& response, const QByteArray& data, Error*) {
  std::optional<QJsonObject> body;
  if (!data.isEmpty()) {
    QJsonParseError parseError{};
    const QJsonDocument document = answer::jsonDocument(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
      DLOG_ERROR("Error deserializing JSON object: {}", parseError.errorString());
    } else if (document.isObject()) {
      body = document.object();
    }
  }
  return UploadResponse(response, body, mAnalyticUpload);
}

std::optional<URLRequest> ActivityStatusDelegate::createRequest(Error*) {
  const auto token = mOAuth.toToken();
  URLRequest request = token ? DodozeHeaders::dodozeRequestWithURL(mUrl, OAuthUtil::sharedInstance().consumer(), *token)
                             : DodozeHeaders::dodozeRequestWithURL(mUrl);
  request.setHttpMethod("GET");
  request.prepare();
  return request;
}

std::optional<qint64> ActivityStatusDelegate::answer(const HTTPURLResponse& response, const QByteArray&, Error*) {
  return qint64(response.statusCode);
}
