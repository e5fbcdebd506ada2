// The web-install manifest of a content source outside the maker, and the source's icon:
//
//   GET /webinstall/manifest.json   webinstall/manifest.json, each "{origin}" in it replaced by
//                                   the scheme, host and port the request came to (so a manifest
//                                   served over TLS names the TLS listener's addresses)
//   GET /webinstall/icon.png        webinstall/icon.png
//
// The manifest's content endpoint is the third-party content route (RoutesContent.cpp). Tests
// script other manifests (plain-http endpoints, missing fields) with /_sim/script.

#include "SimulatorServer.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <optional>

namespace simulator {
namespace {

// The request's own origin; none when its Host header is no plain host and port.
std::optional<QByteArray> originOf(const SimulatorServer& server, const httplib::Request& req) {
  const QByteArray host = QByteArray::fromStdString(req.get_header_value("Host"));
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
  if (!plain.match(QString::fromLatin1(host)).hasMatch()) return std::nullopt;
  const bool tls = !server.options().tlsCertificate.empty();
  return (tls ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://")) + host;
}

const RouteRegistration kWebInstall([](SimulatorServer& server) {
  SimulatorServer* s = &server;
  auto& http = server.http();
  http.Get("/webinstall/manifest.json", [s](const httplib::Request& req, httplib::Response& res) {
    const std::filesystem::path file = s->fixtureFile("webinstall/manifest.json");
    const std::optional<QByteArray> origin = originOf(*s, req);
    QFile manifest(QString::fromStdString(file.string()));
    if (file.empty() || !origin || !manifest.open(QIODevice::ReadOnly)) {
      res.status = file.empty() ? 404 : 400;
      return;
    }
    res.set_content(manifest.readAll().replace("{origin}", *origin).toStdString(), "application/json");
  });
  http.Get("/webinstall/icon.png", [s](const httplib::Request& req, httplib::Response& res) {
    const std::filesystem::path file = s->fixtureFile("webinstall/icon.png");
    if (file.empty()) {
      res.status = 404;
      return;
    }
    s->serveFile(req, res, file, "image/png");
  });
});

}  // namespace
}  // namespace simulator
