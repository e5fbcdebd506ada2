#include "service/pellamService/updates/map/MapQueries.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/ThirdPartyEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

UnitDescription describe(const std::shared_ptr<const XMLDevice>& device) {
  return device ? device->unitDescription() : UnitDescription{};
}

// POST of a compact JSON body, accepting JSON.
void makeJsonPost(URLRequest& request, const QJsonObject& body) {
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

URLRequest serverPost(const char* path, const QJsonObject& body) {
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(query::resolve(QString::fromLatin1(path), ServerUtil::serverURL()));
  makeJsonPost(request, body);
  return request;
}

// The top-level object of a JSON body; nothing (with the parser's error and the log line) when
// it does not parse. A value that is not an object reads as an empty object.
std::optional<QJsonObject> answerObject(const QByteArray& data, Error* error, const char* prefix = nullptr) {
  Error parseError;
  const auto document = query::parseJson(data, &parseError, prefix);
  if (!document) {
    if (!prefix) {
      if (error) DLOG_ERROR("Error deserializing JSON object: {}", parseError.localizedDescription());
      else DLOG_ERROR("Error deserializing JSON object");
    }
    if (error) *error = parseError;
    return std::nullopt;
  }
  return document->object();
}

std::optional<MapUpdateEx> mapUpdateResult(const QJsonObject& details, const GeneralMapUpdateInfo& info,
                                           const UnitDescription* device) {
  if (auto update = MapUpdateEx::mapUpdate(details, info, device)) return *update;
  return std::nullopt;
}

}  // namespace

// --- map updates

GetMapUpdatesDelegate::GetMapUpdatesDelegate(const std::shared_ptr<const XMLDevice>& device, bool userInvoked)
    : GetMapUpdatesDelegate(describe(device), userInvoked) {}

std::optional<URLRequest> GetMapUpdatesDelegate::createRequest(Error*) {
  return serverPost(kPath, QJsonObject{{QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                                       {QStringLiteral("BasicUnitInfo"), ServerUtil::basicUnitInfo(mDevice)},
                                       {QStringLiteral("IsUserInteractive"), mUserInvoked}});
}

std::optional<MapUpdateResponse> GetMapUpdatesDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  const auto answer = answerObject(data, error);
  if (!answer) return {};
  return MapUpdateResponse::fromJson(*answer);
}

// --- download details

GetMapDownloadDetailsDelegate::GetMapDownloadDetailsDelegate(const std::shared_ptr<const XMLDevice>& device,
                                                             GeneralMapUpdateInfo mapInfo)
    : GetMapDownloadDetailsDelegate(describe(device), std::move(mapInfo)) {}

std::optional<URLRequest> GetMapDownloadDetailsDelegate::createRequest(Error*) {
  return serverPost(kPath, QJsonObject{{QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                                       {QStringLiteral("FullUnitInfo"), ServerUtil::fullUnitInfo(mDevice)},
                                       {QStringLiteral("PartNumber"), mMapInfo.partNumber()}});
}

std::optional<MapUpdateEx> GetMapDownloadDetailsDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  const auto answer = answerObject(data, error);
  if (!answer) return {};
  return mapUpdateResult(*answer, mMapInfo, &mDevice);
}

// --- subscription

GetSubscriptionInfoDelegate::GetSubscriptionInfoDelegate(const std::shared_ptr<const XMLDevice>& device)
    : GetSubscriptionInfoDelegate(describe(device)) {}

std::optional<URLRequest> GetSubscriptionInfoDelegate::createRequest(Error*) {
  return serverPost(kPath, QJsonObject{{QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                                       {QStringLiteral("BasicUnitInfo"), ServerUtil::basicUnitInfo(mDevice)}});
}

std::optional<VireloSubscription> GetSubscriptionInfoDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) {
    DLOG_WARN("GetSubscriptionInfoDelegate: no response");
    return {};
  }
  Error parseError;
  const auto document = query::parseJson(data, &parseError);
  if (!document) {
    DLOG_ERROR("GetSubscriptionInfoDelegate: Error deserializing JSON object: {}",
               error ? parseError.localizedDescription() : QStringLiteral("NULL"));
    if (error) *error = parseError;
    return {};
  }
  const QJsonArray active = document->object().value(QStringLiteral("ActiveVireloSubscriptions")).toArray();
  if (active.isEmpty() || !active.first().isObject()) return {};
  return VireloSubscription::fromJson(active.first().toObject());
}

// --- third-party map

GetThirdPartyMapDelegate::GetThirdPartyMapDelegate(QUrl url, const std::shared_ptr<const XMLDevice>& device)
    : GetThirdPartyMapDelegate(std::move(url), describe(device)) {}

std::optional<URLRequest> GetThirdPartyMapDelegate::createRequest(Error* error) {
  if (!ThirdPartyEndpoint::isAllowed(mURL, "third-party map endpoint")) {
    vastelError(
        kVastelRequestRefusedError,
        QStringLiteral("The third-party map endpoint %1 is not allowed.").arg(mURL.toString(QUrl::RemoveUserInfo)))
        .assignTo(error);
    return std::nullopt;
  }
  // The session header only ever goes to the maker's own hosts.
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(mURL, URLRequest::CachePolicy::ReloadIgnoringLocalCacheData,
                                                           60.0, ThirdPartyEndpoint::isBaseUrlHost(mURL));
  makeJsonPost(request, QJsonObject{{QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                                    {QStringLiteral("FullUnitInfo"), ServerUtil::fullUnitInfo(mDevice)}});
  return request;
}

std::optional<MapUpdateEx> GetThirdPartyMapDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) {
    DLOG_ERROR("There is no data to deserialize");
    return {};
  }
  const auto answer = answerObject(data, error);
  if (!answer) return {};
  const QJsonObject details = answer->value(QStringLiteral("DownloadDetails")).toObject();
  const GeneralMapUpdateInfo info =
      GeneralMapUpdateInfo::fromJson(answer->value(QStringLiteral("MapUpdateInfo")).toObject());
  return mapUpdateResult(details, info, nullptr);
}
