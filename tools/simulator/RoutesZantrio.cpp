// The Zantrio watch-app store and the garage catalogue, answered from fixtures/web/zantrio/ and
// fixtures/web/garage/:
//   GET  /ostrel/appstore/rest/apps/downloads?sku&unitId&locale   the store list (signed):
//                                  apps.json, then the unit's own apps-<unitId>.json where it has one
//   POST /ostrel/appstore/rest/apps/appIconUrl                    icon addresses of the posted ids
//   POST /ostrel/appstore/rest/apps/installApps                   queues installs (signed)
//   POST /ostrel/appstore/rest/apps/removeInstalledApps           removes (signed)
//   POST /ostrel/appstore/rest/apps/updates                       newer versions of the posted apps
//   GET  /ostrel/appstore/rest/apps/<app>/versions/<n>/appsettings/<part>   the settings definition
//                                  (signed): settings/<APP>-<part>.json, else settings/<APP>.json, else 404
//   POST /<locale>/appSettings2/<app>/versions/<n>/devices/<part>/edit    the settings form (HTML)
//   POST /<locale>/appSettings2/<app>/versions/<n>/devices/<part>/binary  the settings file
//   GET  /Lorvan/Garage/AllContent                                the garage catalogue (XML)
// The icon addresses lead back to this simulator's /files/web/zantrio/icons/, the garage items'
// pictures, previews and files to its /files/web/garage/.

#include "SimulatorServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace simulator {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void sendJson(httplib::Response& res, const QJsonDocument& doc) {
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

QJsonDocument bodyJson(const httplib::Request& req) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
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
    QJsonArray apps = s->fixtureJson("web/zantrio/apps.json").array();
    const std::string unit = req.get_param_value("unitId");
    if (std::all_of(unit.cbegin(), unit.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
      for (const QJsonValue& app : s->fixtureJson("web/zantrio/apps-" + unit + ".json").array()) apps.append(app);
    }
    sendJson(res, QJsonDocument(apps));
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
    QJsonArray statuses;
    for (const QJsonValue& app : bodyJson(req).object().value("apps").toArray()) {
      const QJsonObject o = app.toObject();
      if (!o.value("internalVersionNumber").isString()) {
        res.status = 400;
        return;
      }
      statuses.append(QJsonObject{{"appId", o.value("appId")}, {"status", "QUEUED"}});
    }
    statuses.append(QJsonObject{{"appId", "NO-STATUS"}});
    sendJson(res, QJsonDocument(statuses));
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
    // The fields' titles in English, where the app's settings definition has them.
    QJsonObject titles;
    const QJsonObject definition =
        s->fixtureJson("web/zantrio/settings/" + qs(req.matches[2].str()).toUpper().toStdString() + ".json").object();
    const QJsonObject english = definition.value("languages").toObject().value("eng").toObject();
    for (const QJsonValue& setting : definition.value("settings").toArray()) {
      const QString title = english.value(setting.toObject().value("configTitle").toString()).toString();
      if (!title.isEmpty()) titles.insert(setting.toObject().value("key").toString(), title);
    }
    // The settings as fields, and the script the program calls on Save.
    res.set_content(
        "<html><body data-app=\"" + req.matches[2].str() + "\"><script>var settings = " + req.body +
            "; var titles = " + QJsonDocument(titles).toJson(QJsonDocument::Compact).toStdString() +
            ";</script><form id=\"form\"></form>"
            "<script>for (const k in settings) { const l = document.createElement('label');"
            " l.textContent = (titles[k] || k) + ' '; const i = document.createElement('input'); i.name = k;"
            " i.value = settings[k]; l.appendChild(i); form.appendChild(l);"
            " form.appendChild(document.createElement('br')); }"
            "function handleFormSubmit() { const out = Object.assign({}, settings);"
            " for (const i of form.elements) out[i.name] = i.value; return JSON.stringify(out); }"
            "</script></body></html>",
        "text/html");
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
