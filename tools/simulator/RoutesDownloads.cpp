// Update-file downloads with faults chosen per request path, so tests running side by side
// share no state:
//
//   GET /downloads/<faults>/<size>/<seed>/<name...>
//
// answers a generated file of <size> bytes (GeneratedContent.h) with ETag, Last-Modified and
// byte ranges (Range, If-Range), like a CDN edge. <faults> is "-" or a comma-separated list of
// rules, each optionally limited to the first K requests of the path ("*K") and to the
// simulator listening on port P ("@P", for failover hosts):
//
//   cut=N        close the connection after N body bytes (and a pause to let them arrive)
//   stall=N      send N body bytes, then nothing more (the connection stays open)
//   status=C     answer status C with a small error body instead of the file
//   retryafter=S add "Retry-After: S" to a status answer
//   norange      ignore Range and If-Range: 200 with the whole file
//   badstart     answer a range with 206 starting one byte after the asked start
//   badtotal     answer a range with 206 naming a total one byte larger
//   change       every request sees a new version of the file (new bytes and validators)
//   rate=B       send at most B bytes per second
//   noetag       leave out the ETag (Last-Modified stays)
//   novalidators leave out ETag and Last-Modified
//
//   GET /downloads-log/<faults>/<size>/<seed>/<name...>
//
// lists the requests the path has seen so far as JSON: number (for the path), sequence (for
// the simulator), target (path and query), port, Range, If-Range, status, the body bytes
// actually sent, and whether it was resent. Qt's HTTP layer may send a request again by itself
// when a connection breaks, and drop that copy once the failure has been reported: a request
// that repeats the path's previous one (same Range and If-Range) right after this route cut it
// is taken for such a copy. It keeps the number of the request it copies, so the faults of the
// later requests (their "*K" windows, "change") fall on what the client itself asked for.

#include "DownloadsServed.h"
#include "GeneratedContent.h"
#include "SimulatorServer.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace simulator {
namespace {

struct Rule {
  std::string kind;
  std::uint64_t value = 0;
  std::uint64_t firstRequests = 0;  // 0: every request
  int port = 0;                     // 0: every simulator
};

struct LogEntry {
  std::uint64_t number = 0;
  std::uint64_t sequence = 0;  // across all paths of this simulator
  std::string target;          // path and query as requested
  int port = 0;
  std::string range;
  std::string ifRange;
  int status = 0;
  std::atomic<std::uint64_t> sent{0};
  std::atomic<bool> cut{false};  // this route closed the connection after `cut` bytes
  bool resent = false;           // a copy of the path's previous request, sent after its cut
};

struct PathState {
  std::uint64_t requests = 0;
  std::vector<std::shared_ptr<LogEntry>> log;
};

bool isResend(const PathState& state, const LogEntry& entry) {
  if (state.log.empty()) return false;
  const LogEntry& previous = *state.log.back();
  return previous.cut && previous.range == entry.range && previous.ifRange == entry.ifRange &&
         previous.target == entry.target && previous.port == entry.port;
}

std::mutex gMutex;
std::uint64_t gSequence = 0;
std::map<std::string, PathState>& paths() {
  static std::map<std::string, PathState> p;
  return p;
}

std::vector<Rule> parseRules(const std::string& text) {
  std::vector<Rule> rules;
  if (text == "-") return rules;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    Rule rule;
    if (const auto at = item.find('@'); at != std::string::npos) {
      rule.port = std::atoi(item.c_str() + at + 1);
      item.resize(at);
    }
    if (const auto star = item.find('*'); star != std::string::npos) {
      rule.firstRequests = std::strtoull(item.c_str() + star + 1, nullptr, 10);
      item.resize(star);
    }
    if (const auto eq = item.find('='); eq != std::string::npos) {
      rule.value = std::strtoull(item.c_str() + eq + 1, nullptr, 10);
      item.resize(eq);
    }
    rule.kind = item;
    rules.push_back(rule);
  }
  return rules;
}

// The rules in force for request number `number` (1-based) on this port.
std::map<std::string, std::uint64_t> activeRules(const std::vector<Rule>& rules, std::uint64_t number, int port) {
  std::map<std::string, std::uint64_t> active;
  for (const Rule& r : rules) {
    if (r.firstRequests != 0 && number > r.firstRequests) continue;
    if (r.port != 0 && r.port != port) continue;
    active[r.kind] = r.value;
  }
  return active;
}

std::string httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buffer;
}

// One "bytes=a-b" range (a suffix "-n" included) within a file of `size` bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseRange(const std::string& header, std::uint64_t size) {
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
  const std::string range = header.substr(6);
  const auto dash = range.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::string first = range.substr(0, dash);
  const std::string last = range.substr(dash + 1);
  if (first.empty()) {
    const std::uint64_t n = std::strtoull(last.c_str(), nullptr, 10);
    if (n == 0 || size == 0) return std::nullopt;
    return std::make_pair(size - std::min(n, size), size - 1);
  }
  const std::uint64_t a = std::strtoull(first.c_str(), nullptr, 10);
  std::uint64_t b = last.empty() ? size - 1 : std::strtoull(last.c_str(), nullptr, 10);
  if (a >= size || b < a) return std::nullopt;
  b = std::min(b, size - 1);
  return std::make_pair(a, b);
}

std::string jsonEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out;
}

void serveLog(const std::string& key, httplib::Response& res) {
  std::string body = "[";
  std::lock_guard lock(gMutex);
  const auto it = paths().find(key);
  if (it != paths().end()) {
    bool first = true;
    for (const auto& e : it->second.log) {
      if (!first) body += ",";
      first = false;
      body += "{\"number\":" + std::to_string(e->number) + ",\"sequence\":" + std::to_string(e->sequence) +
              ",\"target\":\"" + jsonEscaped(e->target) + "\",\"port\":" + std::to_string(e->port) + ",\"range\":\"" +
              jsonEscaped(e->range) + "\",\"ifRange\":\"" + jsonEscaped(e->ifRange) +
              "\",\"status\":" + std::to_string(e->status) + ",\"sent\":" + std::to_string(e->sent.load()) +
              ",\"resent\":" + (e->resent ? "true" : "false") + "}";
    }
  }
  body += "]";
  res.set_content(body, "application/json");
}

void serveDownload(const httplib::Request& req, httplib::Response& res) {
  const std::string faults = req.matches[1].str();
  const std::uint64_t size = std::strtoull(req.matches[2].str().c_str(), nullptr, 10);
  const std::uint64_t seed = std::strtoull(req.matches[3].str().c_str(), nullptr, 10);
  const std::string key = req.path.substr(std::string("/downloads/").size());
  const int port = req.local_port;

  auto entry = std::make_shared<LogEntry>();
  entry->port = port;
  entry->range = req.get_header_value("Range");
  entry->ifRange = req.get_header_value("If-Range");
  entry->target = req.target;
  {
    std::lock_guard lock(gMutex);
    PathState& state = paths()[key];
    entry->resent = isResend(state, *entry);
    entry->number = entry->resent ? state.log.back()->number : ++state.requests;
    entry->sequence = ++gSequence;
    state.log.push_back(entry);
  }
  const auto rules = activeRules(parseRules(faults), entry->number, port);
  const auto has = [&rules](const char* kind) { return rules.count(kind) != 0; };
  // The library would cut ranges out of the body itself; this route answers them on its own.
  const_cast<httplib::Request&>(req).ranges.clear();

  if (has("status")) {
    entry->status = int(rules.at("status"));
    res.status = entry->status;
    if (has("retryafter")) res.set_header("Retry-After", std::to_string(rules.at("retryafter")));
    res.set_content("<html><body>simulated error " + std::to_string(entry->status) + "</body></html>", "text/html");
    return;
  }

  const std::uint64_t version = has("change") ? entry->number : 0;
  // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string&& for an overlapping copy.
  std::string etag = "\"";
  etag.append(std::to_string(seed))
      .append("-")
      .append(std::to_string(size))
      .append("-v")
      .append(std::to_string(version))
      .append("\"");
  const std::string lastModified = httpDate(std::time_t(1700000000 + version * 3600));
  if (!has("novalidators")) {
    if (!has("noetag")) res.set_header("ETag", etag);
    res.set_header("Last-Modified", lastModified);
  }
  res.set_header("Accept-Ranges", "bytes");

  std::uint64_t start = 0;
  std::uint64_t length = size;
  const std::string ifRange = entry->ifRange;
  const bool rangeApplies =
      !entry->range.empty() && !has("norange") && (ifRange.empty() || ifRange == etag || ifRange == lastModified);
  if (rangeApplies) {
    const auto range = parseRange(entry->range, size);
    if (!range) {
      entry->status = 416;
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    start = range->first;
    length = range->second - range->first + 1;
    std::uint64_t shownStart = start;
    std::uint64_t shownTotal = size;
    if (has("badstart") && start + 1 < size) {
      shownStart = start + 1;
      start += 1;
      length -= 1;
    }
    if (has("badtotal")) shownTotal = size + 1;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(shownStart) + "-" + std::to_string(start + length - 1) +
                                        "/" + std::to_string(shownTotal));
  } else {
    res.status = 200;
  }
  entry->status = res.status;
  if (length == 0) {
    res.set_header("Content-Length", "0");
    return;
  }

  const std::uint64_t cutAfter = has("cut") ? rules.at("cut") : UINT64_MAX;
  const std::uint64_t stallAfter = has("stall") ? rules.at("stall") : UINT64_MAX;
  const std::uint64_t rate = has("rate") ? rules.at("rate") : 0;
  auto content = std::make_shared<GeneratedContent>(seed, version);
  const auto began = std::chrono::steady_clock::now();
  res.set_content_provider(
      size_t(length), "application/octet-stream",
      [content, entry, start, cutAfter, stallAfter, rate, began](size_t offset, size_t left, httplib::DataSink& sink) {
        thread_local std::vector<char> buffer(256 * 1024);
        if (offset >= stallAfter) {
          // Hold the connection without sending until the client gives up (or 20 s pass).
          for (int i = 0; i < 400 && sink.is_writable(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return false;
        }
        std::size_t n = std::min(left, buffer.size());
        n = std::size_t(std::min<std::uint64_t>(n, std::min(cutAfter, stallAfter) - offset));
        if (rate != 0) {
          n = std::size_t(std::min<std::uint64_t>(n, std::max<std::uint64_t>(rate / 20, 1024)));
          // Wait until sending this chunk keeps to the rate.
          const double due = double(offset + n) / double(rate);
          const auto target = began + std::chrono::duration<double>(due);
          std::this_thread::sleep_until(target);
        }
        content->fill(start + offset, buffer.data(), n);
        if (!sink.write(buffer.data(), n)) return false;
        entry->sent += n;
        if (offset + n >= cutAfter) {
          entry->cut = true;
          // Give the client time to read what was sent, then close: the library drops the
          // connection when the provider gives up.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return false;
        }
        return true;
      });
}

const RouteRegistration kDownloads([](SimulatorServer& server) {
  server.http().Get(R"(/downloads/([^/]+)/(\d+)/(\d+)/(.+))", serveDownload);
  server.http().Get(R"(/downloads-log/(.+))",
                    [](const httplib::Request& req, httplib::Response& res) { serveLog(req.matches[1].str(), res); });
});

}  // namespace

bool downloadServedWhole(const std::string& path) {
  const std::string prefix = "downloads/";
  if (path.rfind(prefix, 0) != 0) return false;
  const std::string key = path.substr(prefix.size());
  // The size is the second part of the key: "<faults>/<size>/...".
  const auto slash = key.find('/');
  if (slash == std::string::npos) return false;
  const std::uint64_t size = std::strtoull(key.c_str() + slash + 1, nullptr, 10);
  std::lock_guard lock(gMutex);
  const auto state = paths().find(key);
  if (state == paths().end()) return false;
  std::uint64_t sent = 0;
  for (const auto& entry : state->second.log)
    if (entry->status == 200 || entry->status == 206) sent += entry->sent.load();
  return size > 0 && sent >= size;
}

}  // namespace simulator
