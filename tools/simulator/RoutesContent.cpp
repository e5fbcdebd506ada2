// The downloadable-content endpoints of the map-update and device service (JSON over GET) and a
// third-party content endpoint that update manifests of other providers name (JSON over POST):
//
//   GET  /lorvan/protobufapi/units/<unit>/products/updates/<locale>[/<kind>]     content/updates.json
//   GET  /lorvan/protobufapi/units/<unit>/products/compatible/<locale>[/<kind>]  content/compatible.json
//   GET  /lorvan/protobufapi/units/<unit>/products/associated/<locale>/<kind>    content/associated.json
//   GET  /lorvan/protobufApi/units/<unit>/products/<parts>/download/<locale>/<kind>
//                                                                  content/download-details.json
//   POST /content/third-party/updates                              content/third-party-updates.json
//
// Products that vouchers were redeemed to for a unit join its associated downloadable content
// (RedeemedContent.h), each part number once, and so do the maps for sale (shop/map-products.json)
// that the checkout page sold (CheckoutOrders.h); a safety-camera subscription it sold is
// active, for its length from now.
//
// A unit may have answers of its own: content/units/<unit>/<name>-<kind>.json, then
// content/units/<unit>/<name>.json, before the shared content/<name>.json (the sample navigator's
// safety cameras with trials and lengths, its traffic subscriptions, what it holds and its content
// updates: none, its content being what it bought).
//
// "http://simulator.invalid/" in an answer stands for this simulator (download addresses lead back
// to its /downloads routes).
//
// Each route checks what the client sends: "Accept" and "Content-Type" both "application/json"
// (the compatible products also "X-dodoze-client-id: OSTREL"), a numeric unit id and, for the
// download details, part numbers separated by ","; the third-party endpoint takes a JSON object
// with exactly the keys of a device description. Anything else gets 400. Tests script other
// answers (any status, an empty body, a body that is not JSON) with /_sim/script.

#include "CheckoutOrders.h"
#include "JsonRoutes.h"
#include "RedeemedContent.h"
#include "SimulatorServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace simulator {
namespace {

bool sendsJson(const httplib::Request& req) {
  return req.get_header_value("Accept") == "application/json" &&
         req.get_header_value("Content-Type") == "application/json";
}

void answer(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res, bool accepted,
            const std::string& fixture) {
  if (!accepted) {
    res.status = 400;
    return;
  }
  answerJsonFixture(server, req, res, fixture);
}

// The unit's own fixture of that name (and kind, a word of small letters), else the shared one.
std::string unitFixture(const SimulatorServer& server, const std::string& unit, const std::string& name,
                        std::string kind) {
  if (!kind.empty() && kind.front() == '/') kind.erase(0, 1);
  const bool plainKind = std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const std::string own = "content/units/" + unit + "/" + name;
  if (!kind.empty() && plainKind && !server.fixtureFile(own + "-" + kind + ".json").empty())
    return own + "-" + kind + ".json";
  if (!server.fixtureFile(own + ".json").empty()) return own + ".json";
  return "content/" + name + ".json";
}

// The body of a third-party request: a JSON object with exactly the device description's keys,
// the unit id a number and the two lists arrays.
bool isDeviceDescription(const std::string& body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject object = document.object();
  QStringList keys = object.keys();
  keys.sort();
  const QStringList expected{QStringLiteral("CurrentPartNumbers"),
                             QStringLiteral("Model"),
                             QStringLiteral("SerialNumber"),
                             QStringLiteral("SoftwarePartNumber"),
                             QStringLiteral("SoftwareVersion"),
                             QStringLiteral("SupportedContentTypes"),
                             QStringLiteral("UnitId")};
  return keys == expected && object.value(QLatin1String("UnitId")).isDouble() &&
         object.value(QLatin1String("CurrentPartNumbers")).isArray() &&
         object.value(QLatin1String("SupportedContentTypes")).isArray();
}

// What the unit holds after the vouchers redeemed for it and the checkout's sales (its
// subscriptions and the maps of shop/map-products.json it sold); false when nothing changed.
bool afterPurchases(const SimulatorServer& server, QJsonObject& held, const std::string& unit) {
  bool changed = false;
  QJsonArray contents = held.value("DownloadableContents").toArray();
  QJsonArray added = redeemedContentOf(unit);
  for (const QJsonValue& map :
       server.fixtureJson("shop/map-products.json").object().value("ProductDetails").toArray()) {
    if (checkoutBoughtPart(map.toObject().value("PartNumber").toString().toStdString())) added.append(map);
  }
  for (const QJsonValue& product : std::as_const(added)) {
    const QJsonValue part = product.toObject().value("PartNumber");
    if (std::any_of(contents.begin(), contents.end(),
                    [&](const QJsonValue& c) { return c.toObject().value("PartNumber") == part; }))
      continue;
    contents.append(product);
    changed = true;
  }
  QJsonArray cameras = held.value("SafetyCamerasSubscriptions").toArray();
  for (qsizetype i = 0; i < cameras.size(); ++i) {
    QJsonObject subscription = cameras.at(i).toObject();
    const QJsonObject details = subscription.value("ProductDetails").toObject();
    if (subscription.value("Status").toInt() == 3 ||
        !checkoutBoughtPart(details.value("PartNumber").toString().toStdString()))
      continue;
    subscription.insert("Status", 3);
    subscription.insert(
        "ExpirationDateTimeUtc",
        QDateTime::currentDateTimeUtc().addDays(details.value("DurationInDays").toInt(365)).toString(Qt::ISODate));
    cameras.replace(i, subscription);
    changed = true;
  }
  if (!changed) return false;
  held.insert("DownloadableContents", contents);
  held.insert("SafetyCamerasSubscriptions", cameras);
  return true;
}

const RouteRegistration kContent([](SimulatorServer& server) {
  SimulatorServer* s = &server;
  auto& http = server.http();
  http.Get(R"(/lorvan/protobufapi/units/(\d+)/products/updates/([^/]+)(/[^/]+)?)", [s](const httplib::Request& req,
                                                                                       httplib::Response& res) {
    answer(*s, req, res, sendsJson(req), unitFixture(*s, req.matches[1].str(), "updates", req.matches[3].str()));
  });
  http.Get(R"(/lorvan/protobufapi/units/(\d+)/products/compatible/([^/]+)(/[^/]+)?)",
           [s](const httplib::Request& req, httplib::Response& res) {
             answer(*s, req, res, sendsJson(req) && req.get_header_value("X-dodoze-client-id") == "OSTREL",
                    unitFixture(*s, req.matches[1].str(), "compatible", req.matches[3].str()));
           });
  http.Get(R"(/lorvan/protobufapi/units/(\d+)/products/associated/([^/]+)/([^/]*))",
           [s](const httplib::Request& req, httplib::Response& res) {
             const std::string fixture = unitFixture(*s, req.matches[1].str(), "associated", {});
             if (!sendsJson(req) || s->fixtureFile(fixture).empty())
               return answer(*s, req, res, sendsJson(req), fixture);
             QJsonObject held = s->fixtureJson(fixture).object();
             if (!afterPurchases(*s, held, req.matches[1].str())) return answer(*s, req, res, true, fixture);
             QByteArray body = QJsonDocument(held).toJson(QJsonDocument::Compact);
             body.replace("http://simulator.invalid/",
                          QByteArray::fromStdString("http://" + req.get_header_value("Host") + "/"));
             res.set_content(body.toStdString(), "application/json");
           });
  http.Get(R"(/lorvan/protobufApi/units/(\d+)/products/([^/,]+(?:,[^/,]+)*)/download/([^/]+)/([^/]*))",
           [s](const httplib::Request& req, httplib::Response& res) {
             answer(*s, req, res, sendsJson(req), unitFixture(*s, req.matches[1].str(), "download-details", {}));
           });
  http.Post("/content/third-party/updates", [s](const httplib::Request& req, httplib::Response& res) {
    answer(*s, req, res, sendsJson(req) && isDeviceDescription(req.body), "content/third-party-updates.json");
  });
});

}  // namespace
}  // namespace simulator
