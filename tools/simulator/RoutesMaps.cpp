// The map-update web service and a third-party map source, all JSON over POST:
//
//   POST /Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates  fixtures/maps/map-updates.json
//   POST /Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails      fixtures/maps/details/<PartNumber>.json
//   POST /Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo          fixtures/maps/subscription.json
//   POST /maps/third-party/update                                      fixtures/maps/third-party.json
//
// Each route checks what the service sends: "Accept" and "Content-Type" both
// "application/json" and a JSON object with exactly the keys of its request message; anything
// else gets 400. A details request for a part number without a fixture gets 404. In the answers
// "http://simulator.invalid/" stands for this simulator, so download hosts lead back to it (the
// content files come from the /downloads routes). Tests script other answers with /_sim/script.

#include "JsonRoutes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace simulator {
namespace {

const RouteRegistration kMaps([](SimulatorServer& server) {
  const auto fixed = [](const char* relative) {
    return [relative](const QJsonObject& body) {
      // The client and unit descriptions must be objects.
      for (const QString& key : body.keys()) {
        if (key != QLatin1String("IsUserInteractive") && !body.value(key).isObject()) return std::string();
      }
      if (body.contains(QLatin1String("IsUserInteractive")) && !body.value(QLatin1String("IsUserInteractive")).isBool())
        return std::string();
      return std::string(relative);
    };
  };
  jsonPostRoute(server, "/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates",
        {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo"), QStringLiteral("IsUserInteractive")},
        fixed("maps/map-updates.json"));
  jsonPostRoute(server, "/Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo",
        {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo")}, fixed("maps/subscription.json"));
  jsonPostRoute(server, "/maps/third-party/update", {QStringLiteral("ClientInfo"), QStringLiteral("FullUnitInfo")},
        fixed("maps/third-party.json"));
  jsonPostRoute(server, "/Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails",
        {QStringLiteral("ClientInfo"), QStringLiteral("FullUnitInfo"), QStringLiteral("PartNumber")},
        [](const QJsonObject& body) {
          const QString part = body.value(QLatin1String("PartNumber")).toString();
          // Part numbers are letters, digits and dashes; anything else names no fixture.
          static const QRegularExpression kPartNumber(QStringLiteral("^[A-Za-z0-9-]+$"));
          if (!kPartNumber.match(part).hasMatch()) return std::string();
          return "maps/details/" + part.toStdString() + ".json";
        });
});

}  // namespace
}  // namespace simulator
