// Routes for the networking library's tests. Every answer is chosen by the request path, so
// tests running side by side share no state:
//
//   GET|POST|PUT /networking/status/<code>/<name...>[?empty=1]
//       answers status <code> with the body "status <code> call <n> received <bytes>" (n counts
//       the calls of this path, bytes the request body's length), or without a body when
//       asked and for 204 and 304.
//   GET|POST /networking/bytes/<size>/<name...>[?chunked=1]
//       answers <size> bytes, byte i being (i * 31 + 7) mod 256, with their length announced,
//       or in chunks without a length.
//   GET /networking-log/<rest>
//       the calls /networking/<rest> has seen, as JSON: [{"method":..,"bodyBytes":..}, ...].

#include "SimulatorServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace simulator {
namespace {

struct Call {
  std::string method;
  std::size_t bodyBytes = 0;
};

std::mutex gMutex;
std::map<std::string, std::vector<Call>>& calls() {
  static std::map<std::string, std::vector<Call>> c;
  return c;
}

// Logs the call under its path; returns its number for the path (1-based).
std::size_t logCall(const httplib::Request& req) {
  std::lock_guard lock(gMutex);
  auto& log = calls()[req.path];
  log.push_back({req.method, req.body.size()});
  return log.size();
}

void serveStatus(const httplib::Request& req, httplib::Response& res) {
  const std::size_t number = logCall(req);
  const int code = std::atoi(req.matches[1].str().c_str());
  res.status = code;
  // 204 and 304 answers have no body.
  if (req.get_param_value("empty") == "1" || code == 204 || code == 304) return;
  res.set_content("status " + std::to_string(code) + " call " + std::to_string(number) + " received " +
                      std::to_string(req.body.size()),
                  "text/plain");
}

void serveBytes(const httplib::Request& req, httplib::Response& res) {
  logCall(req);
  const std::size_t size = std::strtoull(req.matches[1].str().c_str(), nullptr, 10);
  const auto provide = [size](std::size_t offset, httplib::DataSink& sink) {
    std::string chunk(std::min<std::size_t>(64 * 1024, size - offset), '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(((offset + i) * 31 + 7) & 0xff);
    return sink.write(chunk.data(), chunk.size());
  };
  if (size == 0) {
    res.set_content("", "application/octet-stream");
    return;
  }
  if (req.get_param_value("chunked") == "1") {
    res.set_chunked_content_provider("application/octet-stream",
                                     [size, provide](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset >= size) {
                                         sink.done();
                                         return true;
                                       }
                                       return provide(offset, sink);
                                     });
    return;
  }
  res.set_content_provider(
      size, "application/octet-stream",
      [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
}

void serveLog(const httplib::Request& req, httplib::Response& res) {
  std::string body = "[";
  std::lock_guard lock(gMutex);
  const auto it = calls().find("/networking/" + req.matches[1].str());
  if (it != calls().end()) {
    for (std::size_t i = 0; i < it->second.size(); ++i) {
      if (i) body += ",";
      body +=
          "{\"method\":\"" + it->second[i].method + "\",\"bodyBytes\":" + std::to_string(it->second[i].bodyBytes) + "}";
    }
  }
  body += "]";
  res.set_content(body, "application/json");
}

const RouteRegistration kNetworking([](SimulatorServer& server) {
  const char* status = R"(/networking/status/(\d+)/.+)";
  server.http().Get(status, serveStatus);
  server.http().Post(status, serveStatus);
  server.http().Put(status, serveStatus);
  const char* bytes = R"(/networking/bytes/(\d+)/.+)";
  server.http().Get(bytes, serveBytes);
  server.http().Post(bytes, serveBytes);
  server.http().Get(R"(/networking-log/(.+))", serveLog);
});

}  // namespace
}  // namespace simulator
