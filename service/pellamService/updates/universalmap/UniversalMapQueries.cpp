#include "service/pellamService/updates/universalmap/UniversalMapQueries.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"

namespace {

// The answer of either query; `name` begins its log lines.
std::any updatesResponse(const QByteArray& data, Error* error, const char* name) {
  if (data.isEmpty()) {
    DLOG_WARN("{}: no response", name);
    return {};
  }
  Error parseError;
  const auto document = query::parseJson(data, &parseError);
  if (!document) {
    DLOG_ERROR("{}: Error deserializing JSON object: {}", name,
               error ? parseError.localizedDescription() : QStringLiteral("NULL"));
    if (error) *error = parseError;
    return {};
  }
  return GetUpdatesResponse::fromJson(document->object());
}

QList<UniversalMap> mapsOf(const std::any& result, const std::function<bool(const UniversalMap&)>& keep) {
  QList<UniversalMap> out;
  const auto* response = std::any_cast<GetUpdatesResponse>(&result);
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

std::any GetUniversalMapsDelegate::translate(const QByteArray& data, Error* error) {
  return updatesResponse(data, error, "GetUpdatesDelegate");
}

std::optional<URLRequest> GetUniversalMapReinstallsDelegate::createRequest(Error*) {
  return query::jsonPost(QLatin1String(kPath), QJsonObject{{QStringLiteral("dodozeDeviceXml"), mXmlString}});
}

std::any GetUniversalMapReinstallsDelegate::translate(const QByteArray& data, Error* error) {
  return updatesResponse(data, error, "GetUpdateReinstallsDelegate");
}

void UniversalMapQuerySource::checkUniversalMaps(const std::shared_ptr<const XMLDevice>& device,
                                                 const QString& countryCode, Block block) {
  if (!device) {
    block(Answer{});
    return;
  }
  const QString xml = device->dodozeDeviceXML();
  auto updates = ServerRequest::create(std::make_shared<GetUniversalMapsDelegate>(xml));
  updates->performAsyncRequestWithBlock([xml, countryCode, block](const std::any& result, const std::optional<Error>&) {
    Answer answer;
    answer.updates = mapsOf(result, [&](const UniversalMap& map) {
      return map.installationState() == 1 && !map.isReinstall() && notRestrictedTo(map, countryCode);
    });
    auto reinstalls = ServerRequest::create(std::make_shared<GetUniversalMapReinstallsDelegate>(xml));
    reinstalls->performAsyncRequestWithBlock(
        [answer, countryCode, block](const std::any& result, const std::optional<Error>&) mutable {
          answer.reinstalls = mapsOf(result, [&](const UniversalMap& map) {
            return map.installationState() != 0 && notRestrictedTo(map, countryCode);
          });
          block(answer);
        });
  });
}
