#pragma once
// The local stand-in for the maker's web services: a cpp-httplib server on 127.0.0.1 that
// answers from a folder of fixtures, over plain HTTP or, with a certificate given, over TLS. Each area of the web
// services adds its routes through a route module (see installRoutes()).

#include <QJsonObject>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <httplib.h>
#include <memory>
#include <string>
#include <vector>

class QJsonDocument;

namespace simulator {

struct Options {
  std::filesystem::path fixtures;  // may be empty
  int port = 0;                    // 0 picks a free port
  // Small writes leave at once (TCP_NODELAY), as from most web servers: an answer's body, a second
  // small write, then no longer waits for the client's delayed acknowledgement on a kept-alive
  // connection (some 40 ms an answer on loopback). Off by default: the tests' timings were taken
  // without it.
  bool tcpNoDelay = false;
  // Both set: the server speaks TLS with this certificate and private key (PEM files), made by
  // the test that starts it; the simulator has no certificate of its own.
  std::filesystem::path tlsCertificate;
  std::filesystem::path tlsKey;
  // May be empty: a folder whose subfolders are plugged-in map cards (the demo's volumes). A card
  // there that already holds every file of its update, whole, is offered none, as the map web
  // service knows what the card holds (the program may install an update from its own cache).
  std::filesystem::path cardVolumes;
  // The answers that carry a server date (the marine charts) carry the time they were made, as
  // the real service's do; off, they carry the fixed date the tests read.
  bool liveDates = false;
};

class SimulatorServer;
using RouteModule = std::function<void(SimulatorServer&)>;

class SimulatorServer {
 public:
  explicit SimulatorServer(Options options);

  httplib::Server& http() { return *mServer; }
  // False when TLS was asked for and the certificate or key could not be loaded.
  bool isValid() const { return mServer->is_valid(); }
  const Options& options() const { return mOptions; }

  // Binds to 127.0.0.1; returns the port or -1.
  int bind();
  // Serves until stop(); returns false when serving failed.
  bool listen();
  void stop() { mServer->stop(); }

  // The fixture file for a request path, or empty when the path would leave the fixtures
  // folder, names no regular file, or there is no fixtures folder.
  std::filesystem::path fixtureFile(const std::string& relative) const;
  // The JSON document of a fixture file; an empty document when there is none.
  QJsonDocument fixtureJson(const std::string& relative) const;

  // Answers with a file of the fixtures, streamed, honouring a single byte range.
  void serveFile(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
                 const std::string& contentType = "application/octet-stream") const;

  // The rate fault: files are served at most this many bytes a second (0: as fast as they go),
  // set through POST /_sim/rate {"bytesPerSecond": n}.
  void setRate(std::int64_t bytesPerSecond) { mRate->store(bytesPerSecond < 0 ? 0 : bytesPerSecond); }
  std::int64_t rate() const { return mRate->load(); }

  // Every route module registers here; main() installs them all.
  static std::vector<RouteModule>& routeModules();

 private:
  Options mOptions;
  std::unique_ptr<httplib::Server> mServer;
  // Shared with the streams of answers under way.
  std::shared_ptr<std::atomic<std::int64_t>> mRate = std::make_shared<std::atomic<std::int64_t>>(0);
};

// Checks the OAuth 1.0 signature of a request with the consumer and token secrets of
// fixtures/web/oauth.json (consumerOnly: signed by the consumer alone, without a token);
// answers 401 and returns false when it does not hold.
bool requireOAuth(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                  bool consumerOnly = false);

// The account of fixtures/web/sso/accounts.json whose fitness token signed a request; the first
// account for a token no account holds (a device's own token).
QJsonObject accountOfSigningToken(const SimulatorServer& server, const httplib::Request& req);

// Registers a route module at static-initialisation time.
struct RouteRegistration {
  explicit RouteRegistration(RouteModule module) { SimulatorServer::routeModules().push_back(std::move(module)); }
};

}  // namespace simulator
