// The updatable map SD cards of the map web service:
//
//   POST /api/maps/sdcard/register     {"sdCardGuid", "customerGuid"} -> 200 with an empty object
//   POST /api/maps/sdcard/displayinfo  {"SignedSdCardBytes"} fixtures/maps/sdcard/<card>/displayinfo.json POST
//   /api/maps/sdcard/reinstall    {"SignedSdCardBytes"}                  fixtures/maps/sdcard/<card>/reinstall.json
//   POST /api/maps/sdcard/update       {"SignedSdCardBytes"[, "CustomerGuid"]} fixtures/maps/sdcard/<card>/update.json
//
// Once every file of a card's update has been downloaded whole from this simulator
// (DownloadsServed.h), or a plugged-in card of --sdcard-volumes holds its files, the card holds it:
// its update answer lists no map.
//
// Each route checks "Accept" and "Content-Type" "application/json" and a JSON object with exactly
// its keys, all strings, the registration's non-empty (400 otherwise). The card is found by its
// base64 card bytes in fixtures/maps/sdcard/cards.json; a card it does not know gets 404. The map
// files of the answers come from the /downloads routes ("http://simulator.invalid/" stands for this
// simulator). Tests script other answers (204, 500, other names) with /_sim/script.

#include "DownloadsServed.h"
#include "JsonRoutes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace simulator {
namespace {

// Whether every file of the update answer's maps came down whole (each file's map-image
// deliverable, type 1).
bool updateDownloaded(const QJsonObject& answer) {
  const QJsonArray maps = answer.value(QLatin1String("maps")).toArray();
  if (maps.isEmpty()) return false;
  for (const QJsonValue& map : maps) {
    for (const QJsonValue& file : map.toObject().value(QLatin1String("files")).toArray()) {
      for (const QJsonValue& option : file.toObject().value(QLatin1String("deliverableOptions")).toArray()) {
        const QJsonObject deliverable = option.toObject();
        if (deliverable.value(QLatin1String("type")).toInt() != 1) continue;
        if (!downloadServedWhole(deliverable.value(QLatin1String("url")).toString().toStdString())) return false;
      }
    }
  }
  return true;
}

// Whether a plugged-in card of the simulator's card folder, the one of these card bytes, holds
// every file of the update answer's maps whole (size and MD5 of each file's map-image deliverable).
bool cardHoldsUpdate(const SimulatorServer& server, const QString& cardBytes, const QJsonObject& answer) {
  const QString folder = QString::fromStdString(server.options().cardVolumes.string());
  const QJsonArray maps = answer.value(QLatin1String("maps")).toArray();
  if (folder.isEmpty() || maps.isEmpty()) return false;
  for (const QFileInfo& volume : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile card(volume.filePath() + QStringLiteral("/DodozeDevice.bin"));
    if (!card.open(QIODevice::ReadOnly) || QString::fromLatin1(card.read(4096).toBase64()) != cardBytes) continue;
    for (const QJsonValue& map : maps) {
      for (const QJsonValue& entry : map.toObject().value(QLatin1String("files")).toArray()) {
        const QJsonObject file = entry.toObject();
        for (const QJsonValue& option : file.value(QLatin1String("deliverableOptions")).toArray()) {
          const QJsonObject deliverable = option.toObject();
          if (deliverable.value(QLatin1String("type")).toInt() != 1) continue;
          const QString name = file.value(QLatin1String("fileName")).toString();
          if (name.isEmpty() || name.contains(QLatin1String(".."))) return false;
          QFile held(volume.filePath() + QLatin1Char('/') + name);
          if (held.size() != deliverable.value(QLatin1String("sizeInBytes")).toInteger() ||
              !held.open(QIODevice::ReadOnly))
            return false;
          const QString md5 = deliverable.value(QLatin1String("md5")).toString();
          if (!md5.isEmpty() && QCryptographicHash::hash(held.readAll(), QCryptographicHash::Md5).toBase64() != md5)
            return false;
        }
      }
    }
    return true;
  }
  return false;
}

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
  server.http().Post("/api/maps/sdcard/update", [s, cardFixture, bytesOnly, withCustomer](const httplib::Request& req,
                                                                                          httplib::Response& res) {
    auto body = jsonRequestObject(req, bytesOnly);
    if (!body) body = jsonRequestObject(req, withCustomer);
    const std::string relative = body ? cardFixture(*body, "update.json") : std::string();
    if (relative.empty()) {
      res.status = 400;
      return;
    }
    QJsonObject answer = s->fixtureJson(relative).object();
    if (updateDownloaded(answer) ||
        cardHoldsUpdate(*s, body->value(QLatin1String("SignedSdCardBytes")).toString(), answer)) {
      answer.insert(QStringLiteral("maps"), QJsonArray());
      res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
      return;
    }
    answerJsonFixture(*s, req, res, relative);
  });
});

}  // namespace
}  // namespace simulator
