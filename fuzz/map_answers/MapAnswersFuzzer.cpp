// Feeds answers of the map services to the map queries and the readers behind them: the first
// byte picks the status and the summary's flags, the rest is the body. Every query reads the
// same bytes.

#include "core/updates/map/MapContentRecords.h"
#include "platform/Log.h"
#include "service/pellamService/query/map/MapQueries.h"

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
  response.url = QUrl(QStringLiteral("https://maps.dodoze.com/x"));
  response.statusCode = (data[0] & 1) ? 204 : 200;
  const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  UnitDescription unit;
  unit.unitId = 3912345678u;
  unit.dataTypes = QList<UnitDescription::DataType>{{QStringLiteral("NMaps"), {}}};
  unit.updateFiles = QMap<QString, QList<UnitDescription::UpdateFile>>{{QStringLiteral("010-R1"), {}}};
  const QByteArray summary = (data[0] & 2) ? QByteArray(R"({"MajorVersion":1,"MinorVersion":0,"IsReinstall":true})")
                                           : QByteArray(R"({"MajorVersion":1})");
  const auto info = GeneralMapUpdateInfo::fromJson(QJsonDocument::fromJson(summary).object());

  std::vector<std::unique_ptr<ServerRequestDelegate>> queries;
  queries.push_back(std::make_unique<GetMapUpdatesDelegate>(unit, true));
  queries.push_back(std::make_unique<GetMapDownloadDetailsDelegate>(unit, info));
  queries.push_back(std::make_unique<GetSubscriptionInfoDelegate>(unit));
  queries.push_back(std::make_unique<GetThirdPartyMapDelegate>(QUrl(QStringLiteral("https://maps.example/u")), unit));
  for (auto& query : queries) (void)ServerRequest::outcomeForResponse(*query, response, body);

  // The content records of the maps web service read the same body.
  const QJsonObject object = QJsonDocument::fromJson(body).object();
  (void)MapInstallOption::fromJson(object).hash();
  (void)Content::fromJson(object).hasSafeFileNames();
  (void)ContentUrl::fromJson(object);
  (void)Release::fromJson(object);
  return 0;
}
