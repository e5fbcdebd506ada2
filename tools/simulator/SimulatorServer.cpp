#include "JsonRoutes.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace simulator {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<httplib::Server> makeServer(const Options& options) {
  if (options.tlsCertificate.empty() || options.tlsKey.empty()) return std::make_unique<httplib::Server>();
  return std::make_unique<httplib::SSLServer>(options.tlsCertificate.c_str(), options.tlsKey.c_str());
}

}  // namespace

SimulatorServer::SimulatorServer(Options options) : mOptions(std::move(options)), mServer(makeServer(mOptions)) {
  mServer->set_keep_alive_max_count(1000);
  // Idle keep-alive connections end soon, so a stopped server exits at once.
  mServer->set_keep_alive_timeout(1);
  mServer->set_read_timeout(30, 0);
  mServer->set_write_timeout(30, 0);
  mServer->set_tcp_nodelay(mOptions.tcpNoDelay);
  if (!mOptions.fixtures.empty()) mOptions.fixtures = fs::weakly_canonical(mOptions.fixtures);
}

std::vector<RouteModule>& SimulatorServer::routeModules() {
  static std::vector<RouteModule> modules;
  return modules;
}

int SimulatorServer::bind() {
  if (!mServer->is_valid()) return -1;
  if (mOptions.port == 0) return mServer->bind_to_any_port("127.0.0.1");
  return mServer->bind_to_port("127.0.0.1", mOptions.port) ? mOptions.port : -1;
}

bool SimulatorServer::listen() { return mServer->listen_after_bind(); }

fs::path SimulatorServer::fixtureFile(const std::string& relative) const {
  if (mOptions.fixtures.empty()) return {};
  const fs::path rel = fs::path(relative).relative_path();
  for (const auto& part : rel) {
    if (part == "..") return {};
  }
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(mOptions.fixtures / rel, ec);
  if (ec) return {};
  // The canonical path must stay inside the fixtures folder (no symlink leads out of it).
  auto [rootEnd, fullIt] = std::mismatch(mOptions.fixtures.begin(), mOptions.fixtures.end(), full.begin(), full.end());
  if (rootEnd != mOptions.fixtures.end()) return {};
  if (!fs::is_regular_file(full, ec)) return {};
  return full;
}

std::optional<QJsonObject> jsonRequestObject(const httplib::Request& req, const QStringList& keys) {
  if (req.get_header_value("Content-Type") != "application/json" ||
      req.get_header_value("Accept") != "application/json")
    return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  QStringList sent = document.object().keys();
  QStringList expected = keys;
  sent.sort();
  expected.sort();
  if (sent != expected) return std::nullopt;
  return document.object();
}

void answerJsonFixture(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                       const std::string& relative) {
  answerJsonFixture(server, req, res, relative, {});
}

void answerJsonFixture(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                       const std::string& relative, const std::function<void(QJsonObject&)>& edit) {
  const auto file = server.fixtureFile(relative);
  if (file.empty()) {
    res.status = 404;
    return;
  }
  QJsonDocument document = server.fixtureJson(relative);
  if (edit && document.isObject()) {
    QJsonObject object = document.object();
    edit(object);
    document.setObject(object);
  }
  QByteArray body = document.toJson(QJsonDocument::Compact);
  body.replace("http://simulator.invalid/", QByteArray::fromStdString("http://" + req.get_header_value("Host") + "/"));
  res.set_content(body.toStdString(), "application/json");
}

void jsonPostRoute(SimulatorServer& server, const char* path, QStringList keys,
                   std::function<std::string(const QJsonObject&)> fixture, std::function<void(QJsonObject&)> edit) {
  SimulatorServer* s = &server;
  server.http().Post(path, [s, keys, fixture, edit](const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonRequestObject(req, keys);
    const std::string relative = body ? fixture(*body) : std::string();
    if (relative.empty()) {
      res.status = 400;
      return;
    }
    answerJsonFixture(*s, req, res, relative, edit);
  });
}

QJsonDocument SimulatorServer::fixtureJson(const std::string& relative) const {
  const auto file = fixtureFile(relative);
  if (file.empty()) return {};
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll());
}

void SimulatorServer::serveFile(const httplib::Request&, httplib::Response& res, const fs::path& file,
                                const std::string& contentType) const {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) {
    res.status = 404;
    return;
  }
  res.set_header("Accept-Ranges", "bytes");
  // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string&& for an overlapping copy.
  std::string etag = "\"";
  etag.append(std::to_string(size))
      .append("-")
      .append(std::to_string(fs::last_write_time(file, ec).time_since_epoch().count()))
      .append("\"");
  res.set_header("ETag", etag);
  // The library cuts the requested range out of what the provider gives.
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  res.set_content_provider(
      size_t(size), contentType, [stream, rate = mRate](size_t offset, size_t length, httplib::DataSink& sink) {
        // Under the rate fault the bytes go out in tenth-of-a-second pieces.
        const std::int64_t limit = rate->load();
        const size_t piece = limit > 0 ? std::max<size_t>(1, size_t(limit / 10)) : 256 * 1024;
        std::vector<char> buffer(std::min<size_t>(length, piece));
        stream->clear();
        stream->seekg(std::streamoff(offset));
        size_t left = length;
        const auto start = std::chrono::steady_clock::now();
        size_t sent = 0;
        while (left > 0) {
          const size_t n = std::min(left, buffer.size());
          stream->read(buffer.data(), std::streamsize(n));
          const auto got = size_t(stream->gcount());
          if (got == 0) return false;
          if (!sink.write(buffer.data(), got)) return false;
          left -= got;
          sent += got;
          if (limit > 0 && left > 0) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(sent) * 1000000 / limit));
          }
        }
        return true;
      });
}

}  // namespace simulator
