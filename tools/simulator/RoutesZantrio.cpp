// The Zantrio watch-app store and the garage catalogue, answered from fixtures/web/zantrio/ and
// fixtures/web/garage/:
//   GET  /ostrel/appstore/rest/apps/downloads?sku&unitId&locale   the store list (signed):
//                                  apps.json, then the unit's own apps-<unitId>.json where it has one
//   POST /ostrel/appstore/rest/apps/appIconUrl                    icon addresses of the posted ids
//   POST /ostrel/appstore/rest/apps/installApps                   queues installs (signed): each app
//                                  the store lists for the unit goes on the fitness service's queue
//                                  of the unit (RoutesSyncQueue.cpp) with a file of its own
//   POST /ostrel/appstore/rest/apps/removeInstalledApps           removes (signed)
//   POST /ostrel/appstore/rest/apps/updates                       newer versions of the posted apps
//   GET  /ostrel/appstore/rest/apps/<app>/versions/<n>/appsettings/<part>   the settings definition
//                                  (signed): settings/<APP>-<part>.json, else settings/<APP>.json, else 404
//   POST /<locale>/appSettings2/<app>/versions/<n>/devices/<part>/edit    the settings form (HTML)
//   POST /<locale>/appSettings2/<app>/versions/<n>/devices/<part>/binary  the settings file
//   GET  /Lorvan/Garage/AllContent                                the garage catalogue (XML)
// Control:
//   POST /_sim/zantrio/deliver?on=0|1   whether installs reach the queue (on by default): off, the
//                                       store answers as ever but the app never comes
// The icon addresses lead back to this simulator's /files/web/zantrio/icons/, the garage items'
// pictures, previews and files to its /files/web/garage/.

#include "SimulatorServer.h"
#include "SyncQueue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <optional>

namespace simulator {
namespace {

std::atomic<bool> gDeliverInstalls{true};

QString qs(const std::string& s) { return QString::fromStdString(s); }

void sendJson(httplib::Response& res, const QJsonDocument& doc) {
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

QJsonDocument bodyJson(const httplib::Request& req) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString jsonText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
  return {};
}

// The settings form as the store's web form draws it, a titled field a line on a card: each field
// as its definition gives it (a list as a choice of its options, a yes/no setting as a check box, a
// number as a number field, any other as a text box), titled in English, holding the value posted. On Save the program
// calls handleFormSubmit(), which answers the settings in their definition's types: numbers as numbers, yes/no as true
// or false.
QString settingsForm(const std::string& app, const QJsonObject& definition, const QJsonObject& values) {
  const QJsonObject english = definition.value("languages").toObject().value("eng").toObject();
  auto inEnglish = [&english](const QJsonValue& key) {
    const QString text = english.value(key.toString()).toString();
    return text.isEmpty() ? key.toString() : text;
  };
  QString fields;
  QStringList described;
  for (const QJsonValue& entry : definition.value("settings").toArray()) {
    const QJsonObject setting = entry.toObject();
    const QString key = setting.value("key").toString();
    if (key.isEmpty()) continue;
    described << key;
    const QJsonValue value = values.contains(key) ? values.value(key) : setting.value("defaultValue");
    const QString type = setting.value("configType").toString();
    const QString valueType = setting.value("valueType").toString();
    const QString title = setting.contains("configTitle") ? inEnglish(setting.value("configTitle")) : key;
    QString field;
    if (type == QLatin1String("list")) {
      field = QStringLiteral("<select name=\"%1\" data-type=\"%2\">").arg(escaped(key), escaped(valueType));
      for (const QJsonValue& option : setting.value("configOptions").toArray()) {
        const QJsonValue optionValue = option.toObject().value("value");
        field += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                     .arg(escaped(jsonText(optionValue)),
                          jsonText(optionValue) == jsonText(value) ? QStringLiteral(" selected") : QString(),
                          escaped(inEnglish(option.toObject().value("display"))));
      }
      field += QStringLiteral("</select>");
    } else if (type == QLatin1String("boolean")) {
      field = QStringLiteral("<input type=\"checkbox\" name=\"%1\" data-type=\"boolean\"%2>")
                  .arg(escaped(key), value.toBool() ? QStringLiteral(" checked") : QString());
    } else {
      const bool number = type == QLatin1String("numeric");
      field = QStringLiteral("<input type=\"%1\" name=\"%2\" data-type=\"%3\" value=\"%4\">")
                  .arg(number ? QStringLiteral("number") : QStringLiteral("text"), escaped(key), escaped(valueType),
                       escaped(jsonText(value)));
    }
    fields += QStringLiteral("<label>%1 %2</label><br>").arg(escaped(title), field);
  }
  // Settings the definition does not describe pass through unchanged.
  for (auto it = values.begin(); it != values.end(); ++it)
    if (!described.contains(it.key()))
      fields +=
          QStringLiteral("<label>%1 <input type=\"text\" name=\"%1\" data-type=\"string\" value=\"%2\"></label><br>")
              .arg(escaped(it.key()), escaped(jsonText(it.value())));
  // The posted values go into a script: "</" would end it.
  const QString posted = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))
                             .replace(QLatin1String("</"), QLatin1String("<\\/"));
  return QStringLiteral(
             "<html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\"><style>"
             "body{font-family:sans-serif;font-size:13px;color:#222;margin:0;padding:12px;}"
             "form{background:#fff;border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.2);padding:14px 18px 4px;}"
             "label{display:flex;align-items:center;justify-content:space-between;gap:12px;margin:0 0 10px;}"
             "form br{display:none;}input,select{font:inherit;}"
             "input[type=text],input[type=number],select{width:60%;box-sizing:border-box;padding:4px 6px;}"
             "@media (prefers-color-scheme:dark){body{color:#e8e8e8;}"
             "form{background:#2d2d2d;box-shadow:0 1px 3px rgba(0,0,0,.6);}}</style></head><body "
             "data-app=\"%1\"><script>var settings = %2;</script><form id=\"form\">%3</form>"
             "<script>function handleFormSubmit() { const out = Object.assign({}, settings);"
             " for (const i of form.elements) { const t = i.dataset.type;"
             " if (t === 'boolean') out[i.name] = i.checked;"
             " else if (t === 'number' || t === 'float') out[i.name] = i.value === '' ? null : Number(i.value);"
             " else out[i.name] = i.value; } return JSON.stringify(out); }</script></body></html>")
      .arg(escaped(qs(app)), posted, fields);
}

// The store's list for a unit: apps.json, then the unit's own apps-<unit>.json where it has one.
QJsonArray storeApps(const SimulatorServer& server, const std::string& unit) {
  QJsonArray apps = server.fixtureJson("web/zantrio/apps.json").array();
  if (!unit.empty() && std::all_of(unit.cbegin(), unit.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
    for (const QJsonValue& app : server.fixtureJson("web/zantrio/apps-" + unit + ".json").array()) apps.append(app);
  }
  return apps;
}

// The kinds of the store's list as the queue's app details and the device's data types name them.
struct QueuedKind {
  const char* type;
  const char* dataType;
};

QueuedKind queuedKind(const QString& storeType) {
  const QString type = storeType.toLower();
  if (type == QLatin1String("watchface")) return {"watchface", "ZantrioWatchFaces"};
  if (type == QLatin1String("widget")) return {"widget", "ZantrioWidgets"};
  if (type == QLatin1String("datafield")) return {"datafield", "ZantrioDataFields"};
  if (type == QLatin1String("audio-content-provider-app"))
    return {"audio-content-provider-app", "ZantrioAudioContentApps"};
  return {"application", "ZantrioWatchApps"};
}

// Puts an installed app on the unit's queue, as the store does: a message with the app's details
// and a file of its own (the app's name and version, as the store's "file" of it).
void queueInstall(const SimulatorServer& server, const std::string& unit, const QJsonObject& app) {
  const QString appId = app.value("appId").toString();
  const QString name = app.value("name").toString();
  const qint64 version = qint64(app.value("latestInternalVersionNumber").toDouble(1));
  const QByteArray file = QStringLiteral("%1, version %2\n").arg(name).arg(version).toUtf8();
  const std::string fileName = appId.toUpper().toStdString() + ".PRG";
  const QueuedKind kind = queuedKind(app.value("type").toString());
  const QJsonObject details{
      {"id", appId},
      {"type", kind.type},
      {"developerName", app.value("developerName").toString()},
      {"appSize", qint64(file.size())},
      {"version", version},
      {"md5", QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex())}};
  const QJsonObject message{
      {"messageType", "zantrioapp"},
      {"messageStatus", "queued"},
      {"deviceId", QString::fromStdString(unit).toLongLong()},
      {"deviceXmlDataType", kind.dataType},
      {"metaData", QJsonObject{{"fileType", "PRG"},
                               {"absolute", false},
                               {"messageUrl", QString::fromStdString("download-service/files/" + fileName)},
                               {"messageName", name},
                               {"appDetails", details}}}};
  queueDeviceMessage(server, unit, message, fileName, file.toStdString());
}

bool wantsJson(const httplib::Request& req, httplib::Response& res) {
  if (req.get_header_value("Content-Type") == "application/json") return true;
  res.status = 415;
  return false;
}

const RouteRegistration kZantrio([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;

  http.Get("/ostrel/appstore/rest/apps/downloads", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    if (req.get_param_value("sku").empty() || req.get_param_value("unitId").empty() ||
        req.get_param_value("locale").empty()) {
      res.status = 400;
      return;
    }
    sendJson(res, QJsonDocument(storeApps(*s, req.get_param_value("unitId"))));
  });
  http.Post("/ostrel/appstore/rest/apps/appIconUrl", [](const httplib::Request& req, httplib::Response& res) {
    if (!wantsJson(req, res)) return;
    QJsonArray icons;
    const QString host = "http://" + qs(req.get_header_value("Host"));
    for (const QJsonValue& id : bodyJson(req).array())
      icons.append(
          QJsonObject{{"appId", id}, {"iconUrl", host + "/files/web/zantrio/icons/" + id.toString() + ".png"}});
    icons.append(QJsonObject{{"appId", "WITHOUT-ICON"}});
    sendJson(res, QJsonDocument(icons));
  });
  http.Post("/ostrel/appstore/rest/apps/installApps", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res) || !wantsJson(req, res)) return;
    const QJsonObject body = bodyJson(req).object();
    const std::string unit = QString::number(qint64(body.value("unitId").toDouble())).toStdString();
    QJsonArray statuses;
    QList<QJsonObject> queued;
    const QJsonArray listed = storeApps(*s, unit);
    for (const QJsonValue& app : body.value("apps").toArray()) {
      const QJsonObject o = app.toObject();
      if (!o.value("internalVersionNumber").isString()) {
        res.status = 400;
        return;
      }
      statuses.append(QJsonObject{{"appId", o.value("appId")}, {"status", "QUEUED"}});
      // Of two items of one id (in any case) the store knows the later.
      const QString appId = o.value("appId").toString();
      std::optional<QJsonObject> item;
      for (const QJsonValue& listedItem : listed)
        if (listedItem.toObject().value("appId").toString().compare(appId, Qt::CaseInsensitive) == 0)
          item = listedItem.toObject();
      if (item) queued << *item;
    }
    statuses.append(QJsonObject{{"appId", "NO-STATUS"}});
    if (gDeliverInstalls)
      for (const QJsonObject& app : std::as_const(queued)) queueInstall(*s, unit, app);
    sendJson(res, QJsonDocument(statuses));
  });
  http.Post("/_sim/zantrio/deliver", [](const httplib::Request& req, httplib::Response& res) {
    gDeliverInstalls = req.get_param_value("on") != "0";
    res.status = 204;
  });
  http.Post("/ostrel/appstore/rest/apps/removeInstalledApps", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res) || !wantsJson(req, res)) return;
    QJsonArray removed;
    for (const QJsonValue& app : bodyJson(req).object().value("apps").toArray())
      removed.append(app.toObject().value("appId"));
    sendJson(res, QJsonDocument(QJsonObject{{"removed", removed}}));
  });
  // The store's latest versions of the posted apps, from the fixture's list.
  http.Post("/ostrel/appstore/rest/apps/updates", [s](const httplib::Request& req, httplib::Response& res) {
    if (!wantsJson(req, res)) return;
    const QJsonObject body = bodyJson(req).object();
    if (!body.value("apps").isArray() || !body.value("locale").isString()) {
      res.status = 400;
      return;
    }
    QStringList asked;
    for (const QJsonValue& app : body.value("apps").toArray())
      asked.append(app.toObject().value("appId").toString().toUpper());
    QJsonArray latest;
    for (const QJsonValue& app : s->fixtureJson("web/zantrio/apps.json").array()) {
      if (asked.contains(app.toObject().value("appId").toString().toUpper())) latest.append(app);
    }
    sendJson(res, QJsonDocument(latest));
  });
  http.Get(R"(/ostrel/appstore/rest/apps/([0-9A-Za-z-]+)/versions/(\d+)/appsettings/([0-9A-Za-z-]+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             const std::string app = qs(req.matches[1].str()).toUpper().toStdString();
             for (const std::string& name : {app + "-" + req.matches[3].str(), app}) {
               const auto file = s->fixtureFile("web/zantrio/settings/" + name + ".json");
               if (file.empty()) continue;
               s->serveFile(req, res, file, "application/json");
               return;
             }
             res.status = 404;
           });
  http.Post(R"(/([^/]+)/appSettings2/([^/]+)/versions/(\d+)/devices/([^/]+)/edit)", [s](const httplib::Request& req,
                                                                                        httplib::Response& res) {
    if (!wantsJson(req, res) || req.get_param_value("singlePage") != "true") {
      res.status = res.status == 415 ? 415 : 400;
      return;
    }
    const QJsonObject definition =
        s->fixtureJson("web/zantrio/settings/" + qs(req.matches[2].str()).toUpper().toStdString() + ".json").object();
    res.set_content(settingsForm(req.matches[2].str(), definition, bodyJson(req).object()).toStdString(), "text/html");
  });
  http.Post(R"(/([^/]+)/appSettings2/([^/]+)/versions/(\d+)/devices/([^/]+)/binary)",
            [](const httplib::Request& req, httplib::Response& res) {
              if (!wantsJson(req, res) || req.get_header_value("Accept") != "application/octet-stream") return;
              std::string file("SET\0", 4);
              file += req.body;
              res.set_content(file, "application/octet-stream");
            });

  http.Get("/Lorvan/Garage/AllContent", [s](const httplib::Request& req, httplib::Response& res) {
    const auto file = s->fixtureFile("web/garage/AllContent.xml");
    if (file.empty()) {
      res.status = 404;
      return;
    }
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) {
      res.status = 500;
      return;
    }
    // The items' addresses lead back to this simulator.
    QByteArray body = f.readAll();
    body.replace("http://simulator.invalid/",
                 QByteArray::fromStdString("http://" + req.get_header_value("Host") + "/"));
    res.set_content(body.toStdString(), "text/xml");
  });
});

}  // namespace
}  // namespace simulator
