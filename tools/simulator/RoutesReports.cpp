// The maker's report and profile endpoints:
//   POST /Lorvan/ProtobufApi/analytics/errors                  crash events (JSON, client id header)
//   POST /Lorvan/ProtobufApi/ApplicationService/ReportErrorEvent  product-support logs; a reference
//        code not listed in fixtures/web/reports/reference-codes.json answers 555
//   POST /assets/upload/<name>                                  device asset uploads (base64 body)
//   GET  /userprofile-service/userprofile/userProfileBase       the fitness-service profile (signed) of
//        the account whose fitness token signed it (fixtures/web/sso/accounts.json; a device token
//        of no account stands for the first account)
//   GET  /userprofile-service/userprofile/location              the user's country (signed)
// A request that lacks what the real service requires answers 400. Tests read what arrived
// through /_sim/requests and script other answers through /_sim/script (RoutesWeb.cpp).

#include "CustomServerError.pb.h"
#include "SimulatorServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace simulator {

namespace {

std::optional<QJsonObject> jsonBody(const httplib::Request& req) {
  if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// ErrorData, when present, is base64 in lines of at most 64 characters.
bool validAttachment(const QJsonObject& body) {
  if (!body.contains(QStringLiteral("ErrorData"))) return true;
  const QByteArray text = body.value(QStringLiteral("ErrorData")).toString().toLatin1();
  for (const QByteArray& line : text.split('\n')) {
    if (line.trimmed().size() > 64) return false;
  }
  const auto decoded =
      QByteArray::fromBase64Encoding(QByteArray(text).replace("\r\n", ""), QByteArray::AbortOnBase64DecodingErrors);
  return bool(decoded);
}

// The profile endpoints want an OAuth 1.0 authorization naming a token of fixtures/web/oauth.json
// and carrying a signature (the signature itself is checked by the endpoints of RoutesWeb.cpp).
bool signedByKnownToken(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  const QJsonObject tokens = server.fixtureJson("web/oauth.json").object().value(QStringLiteral("tokens")).toObject();
  const size_t start = header.find("oauth_token=\"");
  bool known = header.rfind("OAuth ", 0) == 0 && header.find("oauth_signature=\"") != std::string::npos &&
               start != std::string::npos;
  if (known) {
    const size_t from = start + 13;
    const size_t end = header.find('"', from);
    known =
        end != std::string::npos &&
        tokens.contains(QString::fromStdString(httplib::detail::decode_url(header.substr(from, end - from), false)));
  }
  if (!known) res.status = 401;
  return known;
}

void sendJson(httplib::Response& res, const QJsonObject& o) {
  res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

const RouteRegistration kReports([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;

  http.Post("/Lorvan/ProtobufApi/analytics/errors", [](const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonBody(req);
    res.status = body && !req.get_header_value("Dodoze-Client-Guid").empty() && validAttachment(*body) ? 204 : 400;
  });

  http.Post("/Lorvan/ProtobufApi/ApplicationService/ReportErrorEvent",
            [s](const httplib::Request& req, httplib::Response& res) {
              const auto body = jsonBody(req);
              if (!body || !body->value(QStringLiteral("EventClientInfo")).isObject() || !validAttachment(*body)) {
                res.status = 400;
                return;
              }
              const QJsonArray known = s->fixtureJson("web/reports/reference-codes.json").array();
              if (!known.contains(body->value(QStringLiteral("ReferenceCode")))) {
                Dodoze::Cartography::Services::Interface::Proto::Application::CustomServerError error;
                error.set_exceptiontype("InvalidReferenceCodeException");
                error.set_customservererrormessage("The reference code is not valid.");
                res.status = 555;
                res.set_content(error.SerializeAsString(), "application/octet-stream");
                return;
              }
              res.status = 200;
            });

  http.Post(R"(/assets/upload/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string unit = req.get_header_value("unitId");
    const bool unitOk = !unit.empty() && unit.find_first_not_of("0123456789") == std::string::npos;
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(req.body), QByteArray::AbortOnBase64DecodingErrors);
    res.status = req.get_header_value("Content-Type") == "application/octet-stream" && unitOk &&
                         !req.get_header_value("fileName").empty() && decoded
                     ? 200
                     : 400;
  });

  http.Get("/userprofile-service/userprofile/userProfileBase",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!signedByKnownToken(*s, req, res)) return;
             QJsonObject profile = s->fixtureJson("web/userprofile/profile.json").object();
             const QString email = accountOfSigningToken(*s, req).value(QStringLiteral("email")).toString();
             if (!email.isEmpty()) {
               profile.insert(QStringLiteral("emailAddress"), email);
               profile.insert(QStringLiteral("userName"), email.section(QLatin1Char('@'), 0, 0));
             }
             sendJson(res, profile);
           });
  http.Get("/userprofile-service/userprofile/location", [s](const httplib::Request& req, httplib::Response& res) {
    if (!signedByKnownToken(*s, req, res)) return;
    sendJson(res, s->fixtureJson("web/userprofile/location.json").object());
  });
});

}  // namespace
}  // namespace simulator
