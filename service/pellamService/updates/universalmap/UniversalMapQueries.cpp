#include "service/pellamService/updates/universalmap/UniversalMapQueries.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"

namespace {

// The answer of either query; `name` begins its log lines.
std::optional<GetUpdatesResponse> updatesResponse(const QByteArray& data, Error* error, const char* name) {
  if (data.isEmpty()) {
    DLOG_WARN("{}: no response", name);
    return std::nullopt;
  }
  Error parseError;
  const auto document = query::parseJson(data, &parseError);
  if (!document) {
    DLOG_ERROR("{}: Error deserializing JSON object: {}", name,
               error ? parseError.localizedDescription() : QStringLiteral("NULL"));
    if (error) *error = parseError;
    return std::nullopt;
  }
  return GetUpdatesResponse::fromJson(document->object());
}

QList<UniversalMap> mapsOf(const std::optional<GetUpdatesResponse>& response,
                           const std::function<bool(const UniversalMap&)>& keep) {
  QList<UniversalMap> out;
  if (!response || !response->maps()) return out;
  for (const UniversalMap& map : *response->maps()) {
    if (keep(map)) out.append(map);
  }
  return out;
}

bool notRestrictedTo(const UniversalMap& map, const QString& countryCode) {
  const QString& country = map.restriction().country();
  return country.isNull() || country != countryCode;
}

}  // namespace

std::optional<URLRequest> GetUniversalMapsDelegate::createRequest(Error*) {
  return query::jsonPost(QLatin1String(kPath),
                         QJsonObject{{QStringLiteral("dodozeDeviceXml"), mXmlString},
                                     {QStringLiteral("options"),
                                      QJsonObject{{QStringLiteral("groupingMode"), qint64(mMapGroupingMode)}}}});
}

std::optional<GetUpdatesResponse> GetUniversalMapsDelegate::translateBody(const QByteArray& data, Error* error) {
  return updatesResponse(data, error, "GetUpdatesDelegate");
}

std::optional<URLRequest> GetUniversalMapReinstallsDelegate::createRequest(Error*) {
  return query::jsonPost(QLatin1String(kPath), QJsonObject{{QStringLiteral("dodozeDeviceXml"), mXmlString}});
}

std::optional<GetUpdatesResponse> GetUniversalMapReinstallsDelegate::translateBody(const QByteArray& data,
                                                                                   Error* error) {
  return updatesResponse(data, error, "GetUpdateReinstallsDelegate");
}

void UniversalMapQuerySource::checkUniversalMaps(const std::shared_ptr<const XMLDevice>& device,
                                                 const QString& countryCode, Block block) {
  if (!device) {
    block(Answer{});
    return;
  }
  const QString xml = device->dodozeDeviceXML();
  using Response = std::optional<GetUpdatesResponse>;
  // The updates come through the universal map helper, which marks where installed maps live.
  const auto helper = mHelper ? mHelper : UniversalMapHelper::sharedInstance();
  helper->getUniversalMapsForDevice(device, false, [xml, countryCode, block](const Response& updates) {
    Answer answer;
    answer.updates = mapsOf(updates, [&](const UniversalMap& map) {
      return map.installationState() == 1 && !map.isReinstall() && notRestrictedTo(map, countryCode);
    });
    performTypedRequest(std::make_shared<GetUniversalMapReinstallsDelegate>(xml),
                        [answer, countryCode, block](const Response& reinstalls, const std::optional<Error>&) mutable {
                          answer.reinstalls = mapsOf(reinstalls, [&](const UniversalMap& map) {
                            return map.installationState() != 0 && notRestrictedTo(map, countryCode);
                          });
                          block(answer);
                        });
  });
}
