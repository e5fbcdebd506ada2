// The updatable map SD cards of the map web service:
//
//   POST /api/maps/sdcard/register     {"sdCardGuid", "customerGuid"} -> 200 with an empty object
//   POST /api/maps/sdcard/displayinfo  {"SignedSdCardBytes"} fixtures/maps/sdcard/<card>/displayinfo.json POST
//   /api/maps/sdcard/reinstall    {"SignedSdCardBytes"}                  fixtures/maps/sdcard/<card>/reinstall.json
//   POST /api/maps/sdcard/update       {"SignedSdCardBytes"[, "CustomerGuid"]} fixtures/maps/sdcard/<card>/update.json
//
// Each route checks "Accept" and "Content-Type" "application/json" and a JSON object with exactly
// its keys, all strings, the registration's non-empty (400 otherwise). The card is found by its
// base64 card bytes in fixtures/maps/sdcard/cards.json; a card it does not know gets 404. The map
// files of the answers come from the /downloads routes ("http://simulator.invalid/" stands for this
// simulator). Tests script other answers (204, 500, other names) with /_sim/script.

#include "JsonRoutes.h"

#include <QJsonDocument>

namespace simulator {
namespace {

const RouteRegistration kSdCard([](SimulatorServer& server) {
  const QStringList keys{QStringLiteral("sdCardGuid"), QStringLiteral("customerGuid")};
  server.http().Post("/api/maps/sdcard/register", [keys](const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonRequestObject(req, keys);
    const bool valid = body && !body->value(keys[0]).toString().isEmpty() && !body->value(keys[1]).toString().isEmpty();
    res.status = valid ? 200 : 400;
    if (valid) res.set_content("{}", "application/json");
  });

  // The fixture of the card named by the body's card bytes and of the answer.
  SimulatorServer* s = &server;
  const auto cardFixture = [s](const QJsonObject& body, const char* answer) -> std::string {
    for (const QJsonValue& value : body) {
      if (!value.isString()) return {};
    }
    const QJsonObject cards = s->fixtureJson("maps/sdcard/cards.json").object();
    const QJsonValue card = cards.value(body.value(QLatin1String("SignedSdCardBytes")).toString());
    if (!card.isString()) return "maps/sdcard/unknown-card";  // no such fixture: 404
    return "maps/sdcard/" + card.toString().toStdString() + "/" + answer;
  };
  const QStringList bytesOnly{QStringLiteral("SignedSdCardBytes")};
  jsonPostRoute(server, "/api/maps/sdcard/displayinfo", bytesOnly,
                [cardFixture](const QJsonObject& body) { return cardFixture(body, "displayinfo.json"); });
  jsonPostRoute(server, "/api/maps/sdcard/reinstall", bytesOnly,
                [cardFixture](const QJsonObject& body) { return cardFixture(body, "reinstall.json"); });
  // The update is asked for with or without a customer.
  const QStringList withCustomer{QStringLiteral("SignedSdCardBytes"), QStringLiteral("CustomerGuid")};
  server.http().Post("/api/maps/sdcard/update",
                     [s, cardFixture, bytesOnly, withCustomer](const httplib::Request& req, httplib::Response& res) {
                       auto body = jsonRequestObject(req, bytesOnly);
                       if (!body) body = jsonRequestObject(req, withCustomer);
                       const std::string relative = body ? cardFixture(*body, "update.json") : std::string();
                       if (relative.empty()) {
                         res.status = 400;
                         return;
                       }
                       answerJsonFixture(*s, req, res, relative);
                     });
});

}  // namespace
}  // namespace simulator
