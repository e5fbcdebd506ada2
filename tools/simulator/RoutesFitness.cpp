// The fitness service (device registration and settings, the user's
// profile, wellness settings and time zone), the geolocation country list and the minimum-age
// mapping, answered from fixtures/web/fitness/ and fixtures/web/geolocation/. Signed endpoints
// check the OAuth 1.0 signature (401 otherwise):
//   POST   /oauth-service/oauth/preauthorized                 ticket -> token (consumer only);
//                                                             tickets of fitness/tickets.json and
//                                                             those the sign-in page issued
//   POST   /device-service/deviceregistration/device          registration; a device whose
//                                                             <Id> has a fitness/conflicts/<id>.json
//                                                             gets 409 with it unless "Override" is sent
//   GET    /device-service/deviceregistration/device/support/<part>   "true" for fitness/supported-parts.json
//   GET    /device-service/deviceservice/device-info/active/devices
//   PUT    /device-service/deviceservice/device-info/<unit>/primary-activity-tracker
//   PUT    /device-service/deviceregistration/device/status/<unit>
//   PUT    /device-service/deviceregistration/device/<unit>       name or Wi-Fi status
//   DELETE /device-service/deviceregistration/device/<unit>
//   GET    /device-service/deviceservice/device-info/<unit>
//   GET|PUT /device-service/deviceservice/device-info/settings/<unit>
//   GET    /device-service/deviceregistration/device/name/<unit>
//   PUT    /device-service/deviceservice/device-info/<unit>/setting/(shortName|language)
//   GET|PUT /device-service/deviceservice/device-info/<unit>/setting/zantrio
//   POST   /user-service-1.0/json/timezone?value=<zone>
//   GET    /userprofile-service/socialProfile   the profile of the account whose token signed it
//   POST   /userprofile-service/userprofile/role/<role>
//   GET|PUT /userprofile-service/userprofile/user-settings
//   GET    /geolocation/countries
//   GET    /com.dodoze.sso/createAccount/countryAgeMapping.json   (the minimum-age host)

#include "SimulatorServer.h"
#include "SsoTickets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace simulator {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void sendJson(httplib::Response& res, const QJsonDocument& doc, int status = 200) {
  res.status = status;
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void sendFixture(const SimulatorServer& server, const std::string& relative, httplib::Response& res, int status = 200) {
  const QJsonDocument doc = server.fixtureJson(relative);
  if (doc.isNull()) {
    res.status = 404;
    return;
  }
  sendJson(res, doc, status);
}

QJsonObject bodyObject(const httplib::Request& req) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
}

// The registration, answered from the fixtures.
void registerDevice(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res) {
  if (req.get_header_value("Content-Type") != "application/xml" || req.get_header_value("UserLocale").empty()) {
    res.status = 400;
    return;
  }
  const auto match = QRegularExpression(QStringLiteral("<Id>(\\d+)</Id>")).match(qs(req.body));
  if (!match.hasMatch()) {
    res.status = 400;
    return;
  }
  const std::string conflict = "web/fitness/conflicts/" + match.captured(1).toStdString() + ".json";
  if (!req.has_header("Override") && !server.fixtureFile(conflict).empty()) {
    sendFixture(server, conflict, res, 409);
    return;
  }
  sendFixture(server, "web/fitness/registration.json", res);
}

const RouteRegistration kFitness([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;

  // Ticket exchange: an OAuth 1.0 token reply (form-encoded).
  http.Post("/oauth-service/oauth/preauthorized", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res, true)) return;
    const QJsonObject tickets = s->fixtureJson("web/fitness/tickets.json").object();
    const QUrlQuery form(qs(req.body));
    const QString ticket = form.queryItemValue("ticket", QUrl::FullyDecoded);
    QJsonObject token = tickets.value(ticket).toObject();
    // A ticket of the sign-in page: the fitness token of the account that signed in.
    if (const std::string email = accountOfSsoTicket(ticket.toStdString()); token.isEmpty() && !email.empty()) {
      for (const QJsonValue& account : s->fixtureJson("web/sso/accounts.json").array()) {
        if (account.toObject().value("email").toString() != QString::fromStdString(email)) continue;
        const QString key = account.toObject().value("fitnessToken").toString();
        token =
            QJsonObject{{"token", key},
                        {"secret", s->fixtureJson("web/oauth.json").object().value("tokens").toObject().value(key)}};
      }
    }
    if (form.queryItemValue("login-url", QUrl::FullyDecoded).isEmpty() || token.isEmpty()) {
      res.status = 401;
      return;
    }
    res.set_content(
        "oauth_token=" + QUrl::toPercentEncoding(token.value("token").toString()).toStdString() +
            "&oauth_token_secret=" + QUrl::toPercentEncoding(token.value("secret").toString()).toStdString(),
        "application/x-www-form-urlencoded");
  });

  // Registration and its neighbours.
  http.Post("/device-service/deviceregistration/device", [s](const httplib::Request& req, httplib::Response& res) {
    if (requireOAuth(*s, req, res)) registerDevice(*s, req, res);
  });
  http.Get(R"(/device-service/deviceregistration/device/support/([^/]+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             const QJsonArray parts = s->fixtureJson("web/fitness/supported-parts.json").array();
             res.set_content(parts.contains(qs(req.matches[1].str())) ? "true" : "false", "text/plain");
           });
  http.Get("/device-service/deviceservice/device-info/active/devices",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (requireOAuth(*s, req, res)) sendFixture(*s, "web/fitness/active-devices.json", res);
           });
  http.Put(R"(/device-service/deviceservice/device-info/(\d+)/primary-activity-tracker)",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             res.status = req.body == "true" ? 200 : 400;
           });
  http.Put(R"(/device-service/deviceregistration/device/status/(\d+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             const QString status = bodyObject(req).value("deviceStatus").toString();
             res.status = status == "active" || status == "retired" ? 204 : 400;
           });
  http.Put(R"(/device-service/deviceregistration/device/(\d+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             const QJsonObject body = bodyObject(req);
             if (body.contains("wifiSetup")) {
               res.set_content(body.value("wifiSetup").toString().toStdString(), "text/plain");
             } else if (body.value("displayName").isString()) {
               res.set_content(req.body, "application/json");
             } else {
               res.status = 400;
             }
           });
  http.Delete(R"(/device-service/deviceregistration/device/(\d+))",
              [s](const httplib::Request& req, httplib::Response& res) {
                if (requireOAuth(*s, req, res)) res.status = 204;
              });

  // Device information and settings.
  http.Get(R"(/device-service/deviceservice/device-info/(\d+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (requireOAuth(*s, req, res)) sendFixture(*s, "web/fitness/device-info.json", res);
           });
  http.Get(R"(/device-service/deviceservice/device-info/settings/(\d+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (requireOAuth(*s, req, res)) sendFixture(*s, "web/fitness/device-settings.json", res);
           });
  http.Put(R"(/device-service/deviceservice/device-info/settings/(\d+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             res.set_content(req.body, "application/json");
           });
  http.Get(R"(/device-service/deviceregistration/device/name/(\d+))", [s](const httplib::Request& req,
                                                                          httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    const QJsonValue name = s->fixtureJson("web/fitness/device-names.json").object().value(qs(req.matches[1].str()));
    res.set_content(name.toString().toStdString(), "text/plain");
  });
  http.Put(R"(/device-service/deviceservice/device-info/(\d+)/setting/(shortName|language))",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             res.set_content(req.body, "text/plain");
           });
  http.Get(R"(/device-service/deviceservice/device-info/(\d+)/setting/zantrio)",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (requireOAuth(*s, req, res)) sendJson(res, QJsonDocument(QJsonObject{{"autoUpdate", "true"}}));
           });
  http.Put(R"(/device-service/deviceservice/device-info/(\d+)/setting/zantrio)",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             sendJson(res, QJsonDocument(QJsonObject{{"autoUpdate", bodyObject(req).value("autoUpdate")}}));
           });
  http.Post("/user-service-1.0/json/timezone", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    sendJson(res, QJsonDocument(QJsonObject{{"timeZone", qs(req.get_param_value("value"))}}));
  });

  // The user's profile and wellness settings.
  http.Get("/userprofile-service/socialProfile", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    // The profile of the account that signed in.
    QJsonObject profile = s->fixtureJson("web/fitness/social-profile.json").object();
    const QJsonObject account = accountOfSigningToken(*s, req);
    for (const char* key : {"displayName", "fullName"}) {
      if (account.contains(QLatin1String(key))) profile.insert(QLatin1String(key), account.value(QLatin1String(key)));
    }
    res.set_content(QJsonDocument(profile).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  });
  http.Post(R"(/userprofile-service/userprofile/role/([^/]+))",
            [s](const httplib::Request& req, httplib::Response& res) {
              if (!requireOAuth(*s, req, res)) return;
              res.status = req.matches[1].str() == "ROLE_MARINE_USER" && req.body.empty() ? 200 : 400;
            });
  http.Get("/userprofile-service/userprofile/user-settings", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    if (req.get_param_value("id").empty()) {
      res.status = 400;
      return;
    }
    sendFixture(*s, "web/fitness/wellness.json", res);
  });
  http.Put("/userprofile-service/userprofile/user-settings", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    res.status = bodyObject(req).value("userData").isObject() ? 200 : 400;
  });

  // Countries and ages.
  http.Get("/geolocation/countries", [s](const httplib::Request&, httplib::Response& res) {
    sendFixture(*s, "web/geolocation/countries.json", res);
  });
  http.Get("/com.dodoze.sso/createAccount/countryAgeMapping.json",
           [s](const httplib::Request&, httplib::Response& res) {
             sendFixture(*s, "web/geolocation/country-age-mapping.json", res);
           });
});

}  // namespace
}  // namespace simulator
