#include "service/pellamService/query/EphemerisDelegates.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "service/pellamService/query/ProtoMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

EphemerisDelegate::EphemerisDelegate(const char* name, quint64 unitId, QString softwarePartNumber,
                                     std::optional<ServicesOAuthInfo> itOAuth)
    : mName(name), mUnitId(unitId), mSoftwarePartNumber(std::move(softwarePartNumber)), mITOAuth(std::move(itOAuth)) {}

std::optional<URLRequest> EphemerisDelegate::createRequest(Error* error) {
  const auto url = safeURLWithString(relativePath(), ServerUtil::ravikApiUrl());
  if (!url || !ServerUtil::isAcceptableOverride(*url)) {
    DLOG_WARN("{} - Not asking for ephemeris data at {}: only https or a loopback host", mName, url.value_or(QUrl()));
    Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestNoRequestError,
                           QStringLiteral("The ephemeris service must be reached over https"))
        .assignTo(error);
    return std::nullopt;
  }
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(*url);
  request.setHttpMethod("GET");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  if (mITOAuth) {
    DLOG_INFO("{} - We have IT OAUth.", mName);
    request.setValue(QStringLiteral("Bearer %1").arg(mITOAuth->accessToken()), QStringLiteral("Authorization"));
  } else {
    DLOG_INFO("{} - No IT OAUth found.", mName);
    if (!mSoftwarePartNumber.isEmpty())
      request.setValue(mSoftwarePartNumber, QStringLiteral("x-dodoze-sw-part-number"));
    request.setValue(QString::number(mUnitId), QStringLiteral("x-dodoze-unit-id"));
  }
  return request;
}

Error EphemerisDelegate::noDataError() const {
  return unparsableAnswerError(QStringLiteral("The ephemeris answer holds no data"));
}

MtkEphemerisDelegate::MtkEphemerisDelegate(quint64 unitId, QString softwarePartNumber,
                                           std::optional<ServicesOAuthInfo> itOAuth, quint64 segments)
    : EphemerisDelegate("MtkEphemerisDelegate", unitId, std::move(softwarePartNumber), std::move(itOAuth)),
      mSegments(segments) {}

QString MtkEphemerisDelegate::relativePath() const {
  return QStringLiteral("ephemeris/cpe/mtk/segments?segments=%1").arg(mSegments);
}

std::optional<QByteArray> MtkEphemerisDelegate::translateBody(const QByteArray& data, Error* error) {
  QJsonParseError parseError;
  const QJsonDocument json = answer::jsonDocument(data, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    if (error) {
      DLOG_ERROR("Error deserializing JSON object: {}", parseError.errorString());
    } else {
      DLOG_ERROR("Error deserializing JSON object");
    }
    Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kPropertyListReadCorruptError,
                           parseError.errorString())
        .assignTo(error);
    return {};
  }
  if (!json.isArray()) {
    unparsableAnswerError(QStringLiteral("Failed to parse ephemeris segments from data")).assignTo(error);
    return {};
  }
  QByteArray bytes;
  for (const QJsonValue& segment : json.array()) {
    const QJsonValue encoded = segment.toObject().value(QStringLiteral("data"));
    if (!segment.isObject() || (!encoded.isUndefined() && !encoded.isNull() && !encoded.isString())) {
      unparsableAnswerError(QStringLiteral("Failed to parse ephemeris segments from data")).assignTo(error);
      return {};
    }
    // Characters outside the Base64 alphabet are skipped.
    bytes += QByteArray::fromBase64(encoded.toString().toLatin1());
  }
  if (bytes.isEmpty()) {
    noDataError().assignTo(error);
    return {};
  }
  return bytes;
}

SonyEphemerisDelegate::SonyEphemerisDelegate(quint64 unitId, QString softwarePartNumber,
                                             std::optional<ServicesOAuthInfo> itOAuth, QString days)
    : EphemerisDelegate("SonyEphemerisDelegate", unitId, std::move(softwarePartNumber), std::move(itOAuth)),
      mDays(std::move(days)) {}

QString SonyEphemerisDelegate::relativePath() const {
  return QStringLiteral("ephemeris/cpe/sony?coverage=%1").arg(mDays);
}

std::optional<QByteArray> SonyEphemerisDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) {
    noDataError().assignTo(error);
    return {};
  }
  return data;
}
