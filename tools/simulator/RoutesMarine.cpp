// The marine web service and the marine device-software service, all JSON:
//
//   POST /MapUpdateService/Marine/QmvProducts                  fixtures/marine/qmv/<qmv>.json
//   POST /MapUpdateService/Marine/RegisterCardToCustomer       fixtures/marine/register-cards.json (*)
//   POST /MapUpdateService/Marine/RegisterDevicesToCustomer    fixtures/marine/register-devices.json (*)
//   POST /MapUpdateService/Marine/RegisteredDevicesForCustomer fixtures/marine/registered-devices.json
//   POST /MapUpdateService/Marine/ChartsForCustomer            fixtures/marine/charts.json
//   POST /MapUpdateService/Marine/DownloadManifest             fixtures/marine/manifest.json
//   POST /MapUpdateService/Marine/RedeemFreeChartUpdate        fixtures/marine/redeem.json
//   POST /MapUpdateService/Marine/SellableChartRegionForOrder  fixtures/marine/order.json
//   GET  /api/device-software/v1/products/marine/updates       fixtures/marine/software-updates.json
//
// The chart-subscription service, all GETs but the download details:
//
//   /api/marine/customers/<guid>/chartsubscriptions                      marine/subscriptions/list.json
//   /api/marine/customers/<guid>/chartsubscriptions/<scrId>              marine/subscriptions/<scrId>/files.json
//   /api/marine/customers/<guid>/chartsubscriptions/<scrId>/downloadinfo marine/subscriptions/<scrId>/downloadinfo.json
//   POST /api/marine/customers/<guid>/chartsubscriptions/downloaddetails marine/subscriptions/downloaddetails.json
//   /api/marine/chartsubscriptions/fprs                                  marine/subscriptions/fprs.json
//
// They want "Accept: application/json" (400) and the bearer token that /api/auth/tokens handed
// out for the path's customer ("jwt-for-<guid>"; for the look-up by product family any such
// token): any other token, or none, gets 401. The download details take a JSON array of
// {mapId (number), fileName (string), productIdentifier (number)} objects (400 otherwise).
//
// Each POST route checks "Accept" and "Content-Type" "application/json" and a JSON object with
// exactly the keys of its request (400 otherwise); the values must be of the request's kinds.
// A chart-card code without a fixture gets 404.
//
// (*) Registration answers per product: fixtures/marine/registration-status.json maps chart-card
// codes ("cards") and unit ids ("units", in decimal) to the status word answered for them. A
// request naming any product of that table is answered product by product, in its order, from
// the table (a product not in it: "REGISTRATION_FAILED"); a request naming none gets the fixture. The charts and redeem
// answers carry the fixed HTTP date kMarineDate, or with --live-dates the time of the answer.
// "http://simulator.invalid/" in the answers stands for this simulator. Tests script other answers with /_sim/script.

#include "JsonRoutes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

namespace simulator {
namespace {

constexpr char kMarineDate[] = "Wed, 16 Dec 2026 11:02:03 GMT";

bool allStrings(const QJsonObject& body, const QStringList& keys) {
  for (const QString& key : keys) {
    if (!body.value(key).isString()) return false;
  }
  return true;
}

bool arrayOf(const QJsonValue& value, bool numbers) {
  if (!value.isArray()) return false;
  for (const QJsonValue& element : value.toArray()) {
    if (numbers ? !element.isDouble() : !element.isString()) return false;
  }
  return true;
}

// The time of day as an HTTP date ("Wed, 16 Dec 2026 11:02:03 GMT").
std::string httpDateNow() {
  return QLocale::c()
      .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
      .toStdString();
}

// A route whose body holds only strings, answered with one fixture.
void stringsRoute(SimulatorServer& server, const char* path, const QStringList& keys, const char* fixture,
                  const char* date = nullptr) {
  SimulatorServer* s = &server;
  server.http().Post(path, [s, keys, fixture, date](const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonRequestObject(req, keys);
    if (!body || !allStrings(*body, keys)) {
      res.status = 400;
      return;
    }
    answerJsonFixture(*s, req, res, fixture);
    if (date && s->options().liveDates) res.set_header("Date", httpDateNow());
    else if (date) res.set_header("Date", date);
  });
}

// The token /api/auth/tokens hands out for the customer.
bool bearerFor(const httplib::Request& req, const std::string& guid) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer jwt-for-";
  if (header.rfind(prefix, 0) != 0 || header.size() == prefix.size()) return false;
  return guid.empty() || header.substr(prefix.size()) == guid;
}

// Checks the headers; false with the status set when they do not hold.
bool subscriptionRequestOk(const httplib::Request& req, httplib::Response& res, const std::string& guid) {
  if (req.get_header_value("Accept") != "application/json") {
    res.status = 400;
    return false;
  }
  if (!bearerFor(req, guid)) {
    res.status = 401;
    return false;
  }
  return true;
}

bool validTiles(const std::string& body) {
  QJsonParseError parsed;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &parsed);
  if (parsed.error != QJsonParseError::NoError || !doc.isArray()) return false;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject tile = v.toObject();
    if (!v.isObject() || tile.size() != 3 || !tile.value("mapId").isDouble() || !tile.value("fileName").isString() ||
        !tile.value("productIdentifier").isDouble())
      return false;
  }
  return true;
}

void subscriptionRoutes(SimulatorServer& server) {
  SimulatorServer* s = &server;
  const std::string customer = R"(/api/marine/customers/([A-Za-z0-9-]+)/chartsubscriptions)";
  server.http().Get(customer, [s](const httplib::Request& req, httplib::Response& res) {
    if (subscriptionRequestOk(req, res, req.matches[1].str()))
      answerJsonFixture(*s, req, res, "marine/subscriptions/list.json");
  });
  server.http().Post(customer + "/downloaddetails", [s](const httplib::Request& req, httplib::Response& res) {
    if (!subscriptionRequestOk(req, res, req.matches[1].str())) return;
    if (req.get_header_value("Content-Type") != "application/json" || !validTiles(req.body)) {
      res.status = 400;
      return;
    }
    answerJsonFixture(*s, req, res, "marine/subscriptions/downloaddetails.json");
  });
  server.http().Get(customer + "/([A-Za-z0-9-]+)", [s](const httplib::Request& req, httplib::Response& res) {
    if (subscriptionRequestOk(req, res, req.matches[1].str()))
      answerJsonFixture(*s, req, res, "marine/subscriptions/" + req.matches[2].str() + "/files.json");
  });
  server.http().Get(
      customer + "/([A-Za-z0-9-]+)/downloadinfo", [s](const httplib::Request& req, httplib::Response& res) {
        if (subscriptionRequestOk(req, res, req.matches[1].str()))
          answerJsonFixture(*s, req, res, "marine/subscriptions/" + req.matches[2].str() + "/downloadinfo.json");
      });
  server.http().Get("/api/marine/chartsubscriptions/fprs", [s](const httplib::Request& req, httplib::Response& res) {
    if (subscriptionRequestOk(req, res, std::string()))
      answerJsonFixture(*s, req, res, "marine/subscriptions/fprs.json");
  });
}

// The registration route of chart cards ("Qmvs", strings) or units ("UnitIds", numbers).
void registrationRoute(SimulatorServer& server, const char* path, bool cards) {
  const QString list = cards ? QStringLiteral("Qmvs") : QStringLiteral("UnitIds");
  const QString guid = QStringLiteral("CustomerGuid");
  SimulatorServer* s = &server;
  server.http().Post(path, [s, list, guid, cards](const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonRequestObject(req, {guid, list});
    if (!body || !body->value(guid).isString() || !arrayOf(body->value(list), !cards)) {
      res.status = 400;
      return;
    }
    const QJsonObject table = s->fixtureJson("marine/registration-status.json")
                                  .object()
                                  .value(cards ? QLatin1String("cards") : QLatin1String("units"))
                                  .toObject();
    QJsonArray answers;
    bool known = false;
    for (const QJsonValue& product : body->value(list).toArray()) {
      const QString key = cards ? product.toString() : QString::number(qint64(product.toDouble()));
      known = known || table.contains(key);
      const QString status = table.value(key).toString(QStringLiteral("REGISTRATION_FAILED"));
      answers.append(cards ? QJsonObject{{QStringLiteral("StatusCode"), status}, {QStringLiteral("Qmv"), key}}
                           : QJsonObject{{QStringLiteral("StatusCode"), status}, {QStringLiteral("UnitId"), product}});
    }
    if (!known)
      return answerJsonFixture(*s, req, res, cards ? "marine/register-cards.json" : "marine/register-devices.json");
    const QJsonObject answer{
        {cards ? QStringLiteral("CardRegistrations") : QStringLiteral("DeviceRegistrations"), answers}};
    res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  });
}

const RouteRegistration kMarine([](SimulatorServer& server) {
  const QString guid = QStringLiteral("CustomerGuid");
  const QString locale = QStringLiteral("Locale");
  jsonPostRoute(server, "/MapUpdateService/Marine/QmvProducts", {QStringLiteral("qmv"), QStringLiteral("locale")},
                [](const QJsonObject& body) {
                  static const QRegularExpression kCode(QStringLiteral("^[A-Za-z0-9-]+$"));
                  const QString code = body.value(QLatin1String("qmv")).toString();
                  if (!body.value(QLatin1String("locale")).isString() || !kCode.match(code).hasMatch())
                    return std::string();
                  return "marine/qmv/" + code.toStdString() + ".json";
                });
  registrationRoute(server, "/MapUpdateService/Marine/RegisterCardToCustomer", true);
  registrationRoute(server, "/MapUpdateService/Marine/RegisterDevicesToCustomer", false);
  stringsRoute(server, "/MapUpdateService/Marine/RegisteredDevicesForCustomer", {guid, locale},
               "marine/registered-devices.json");
  stringsRoute(server, "/MapUpdateService/Marine/ChartsForCustomer", {guid, locale}, "marine/charts.json", kMarineDate);
  stringsRoute(server, "/MapUpdateService/Marine/DownloadManifest",
               {guid, QStringLiteral("SellableChartRegionId"), locale}, "marine/manifest.json");
  stringsRoute(server, "/MapUpdateService/Marine/RedeemFreeChartUpdate", {guid, QStringLiteral("DownloadPartNumber")},
               "marine/redeem.json", kMarineDate);
  stringsRoute(server, "/MapUpdateService/Marine/SellableChartRegionForOrder", {QStringLiteral("orderId")},
               "marine/order.json");
  SimulatorServer* s = &server;
  subscriptionRoutes(server);
  server.http().Get("/api/device-software/v1/products/marine/updates",
                    [s](const httplib::Request& req, httplib::Response& res) {
                      if (req.get_header_value("Accept") != "application/json" || !req.body.empty()) {
                        res.status = 400;
                        return;
                      }
                      answerJsonFixture(*s, req, res, "marine/software-updates.json");
                    });
});

}  // namespace
}  // namespace simulator
