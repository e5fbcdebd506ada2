// Feeds answers of the maker's services to the service's own queries: the first byte picks
// the status, the device's description rule and the map summary, the rest is the body. Every query reads the
// same bytes, so a body made for one is an odd body for all others.

#include "CompatibleProductsResponse.pb.h"
#include "core/DLC/Query/DLCQueries.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Log.h"
#include "service/pellamService/query/AppUpdateDelegate.h"
#include "service/pellamService/query/EphemerisDelegates.h"
#include "service/pellamService/query/GetShopProductsDelegate.h"
#include "service/pellamService/query/NotificationsDelegate.h"
#include "service/pellamService/query/UnitQueries.h"
#include "service/pellamService/updates/check/GetFirmwareUpdatesDelegate.h"
#include "service/pellamService/updates/map/MapQueries.h"

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    dlog::setMask(0);
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  HTTPURLResponse response;
  response.url = QUrl(QStringLiteral("https://ardley.dodoze.com/x"));
  response.statusCode = (data[0] & 1) ? 204 : 200;
  const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  UnitDescription unit;
  unit.unitId = 3912345678u;
  std::vector<std::unique_ptr<ServerRequestDelegate>> queries;
  queries.push_back(std::make_unique<GetFirmwareUpdatesDelegate>(nullptr));
  queries.push_back(std::make_unique<AppUpdateDelegate>(data[0] & 2));
  queries.push_back(std::make_unique<GetDeviceManualsDelegate>(unit.unitId));
  queries.push_back(std::make_unique<IsDeviceRegisteredDelegate>(unit));
  queries.push_back(std::make_unique<GetShopProductsDelegate>(unit));
  queries.push_back(std::make_unique<NotificationsDelegate>(nullptr));
  queries.push_back(
      std::make_unique<MtkEphemerisDelegate>(unit.unitId, QStringLiteral("006-B2697-00"), std::nullopt, 28));
  queries.push_back(std::make_unique<SonyEphemerisDelegate>(unit.unitId, QString(), std::nullopt, QStringLiteral("7")));
  // The map queries, with a summary that has a version and is a reinstall or has none.
  unit.dataTypes = QList<UnitDescription::DataType>{{QStringLiteral("NMaps"), {}}};
  unit.updateFiles = QMap<QString, QList<UnitDescription::UpdateFile>>{{QStringLiteral("010-R1"), {}}};
  const QByteArray summary = (data[0] & 4) ? QByteArray(R"({"MajorVersion":1,"MinorVersion":0,"IsReinstall":true})")
                                           : QByteArray(R"({"MajorVersion":1})");
  const auto info = GeneralMapUpdateInfo::fromJson(QJsonDocument::fromJson(summary).object());
  queries.push_back(std::make_unique<GetMapUpdatesDelegate>(unit, true));
  queries.push_back(std::make_unique<GetMapDownloadDetailsDelegate>(unit, info));
  queries.push_back(std::make_unique<GetSubscriptionInfoDelegate>(unit));
  queries.push_back(std::make_unique<GetThirdPartyMapDelegate>(QUrl(QStringLiteral("https://maps.example/u")), unit));
  // The content queries.
  DLCDeviceDescription device;
  device.unitId = unit.unitId;
  queries.push_back(std::make_unique<DLCUpdateDelegate>(device, QStringLiteral("en_US")));
  queries.push_back(std::make_unique<DlcDownloadDetailsDelegate>(unit.unitId, QStringLiteral("en_US"),
                                                                 QStringList{QStringLiteral("A")}));
  queries.push_back(std::make_unique<GetUnitCompatibleProductsDelegate>(unit.unitId, QStringLiteral("en_US")));
  queries.push_back(std::make_unique<GetUnitDLCProductsDelegate>(unit.unitId, QStringLiteral("en_US")));
  for (auto& query : queries) (void)ServerRequest::outcomeForResponse(*query, response, body);

  // The content records of the maps web service read the same body.
  const QJsonObject object = QJsonDocument::fromJson(body).object();
  (void)MapInstallOption::fromJson(object).hash();
  (void)Content::fromJson(object).hasSafeFileNames();
  (void)ContentUrl::fromJson(object);
  (void)Release::fromJson(object);
  (void)GetUpdatesResponse::fromJson(object);
  return 0;
}
