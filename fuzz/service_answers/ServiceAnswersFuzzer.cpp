// Feeds answers of the maker's services to the service's own queries: the first byte picks
// the status and the device's description rule, the rest is the body. Every query reads the
// same bytes, so a body made for one is an odd body for all others.

#include "platform/Log.h"
#include "service/pellamService/query/AppUpdateDelegate.h"
#include "service/pellamService/query/EphemerisDelegates.h"
#include "service/pellamService/query/GetFirmwareUpdatesDelegate.h"
#include "service/pellamService/query/GetShopProductsDelegate.h"
#include "service/pellamService/query/NotificationsDelegate.h"
#include "service/pellamService/query/UnitQueries.h"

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
  queries.push_back(std::make_unique<MtkEphemerisDelegate>(unit.unitId, QStringLiteral("006-B2697-00"), std::nullopt, 28));
  queries.push_back(std::make_unique<SonyEphemerisDelegate>(unit.unitId, QString(), std::nullopt, QStringLiteral("7")));
  for (auto& query : queries) (void)ServerRequest::outcomeForResponse(*query, response, body);
  return 0;
}
