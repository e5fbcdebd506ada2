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

#include "SimulatorServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace simulator {
namespace {

// The body as a JSON object with exactly these keys, sent as JSON; nothing otherwise.
std::optional<QJsonObject> requestObject(const httplib::Request& req, const QStringList& keys) {
  if (req.get_header_value("Content-Type") != "application/json" || req.get_header_value("Accept") != "application/json")
    return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  QStringList sent = document.object().keys();
  QStringList expected = keys;
  sent.sort();
  expected.sort();
  if (sent != expected) return std::nullopt;
  return document.object();
}

void answerFixture(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                   const std::string& relative) {
  const auto file = server.fixtureFile(relative);
  if (file.empty()) {
    res.status = 404;
    return;
  }
  QByteArray body = QJsonDocument(server.fixtureJson(relative)).toJson(QJsonDocument::Compact);
  body.replace("http://simulator.invalid/", QByteArray::fromStdString("http://" + req.get_header_value("Host") + "/"));
  res.set_content(body.toStdString(), "application/json");
}

using Check = std::function<bool(const QJsonObject&)>;

void route(SimulatorServer& server, const char* path, QStringList keys, std::function<std::string(const QJsonObject&)> fixture) {
  SimulatorServer* s = &server;
  server.http().Post(path, [s, keys, fixture](const httplib::Request& req, httplib::Response& res) {
    const auto body = requestObject(req, keys);
    const std::string relative = body ? fixture(*body) : std::string();
    if (relative.empty()) {
      res.status = 400;
      return;
    }
    answerFixture(*s, req, res, relative);
  });
}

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
  route(server, "/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates",
        {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo"), QStringLiteral("IsUserInteractive")},
        fixed("maps/map-updates.json"));
  route(server, "/Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo",
        {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo")}, fixed("maps/subscription.json"));
  route(server, "/maps/third-party/update", {QStringLiteral("ClientInfo"), QStringLiteral("FullUnitInfo")},
        fixed("maps/third-party.json"));
  route(server, "/Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails",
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
