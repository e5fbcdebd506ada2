// The fitness service's side of the activity sync. Signed endpoints check the OAuth 1.0
// signature (401 otherwise); the simulator keeps what it receives and tests read it back.
//   GET  /UploadConfigurationService/UnitUploadSettings/<unit>   the unit upload settings:
//        fixtures/web/sync/upload-settings/<unit>.json, else web/sync/upload-settings.json
//        ("{{simulator}}" stands for this simulator); 400 without "Dodoze-Client-Guid" or
//        clientId=Ostrel-Mac
//   POST /upload-service/upload[/...]  one file (application/octet-stream; signed when it
//        carries an authorization). The file is checked with the FIT codec (header and CRC): a
//        broken one is refused with an import message (400); one whose bytes arrived before gets
//        409 with the message "already exists" (202); an activity (FIT file type 4) is taken with
//        202 and a status URL under /activity-service/, any other file with 200
//   GET  /activity-service/upload/<id>  the status of an accepted activity (signed): 202 for the
//        configured number of polls, then 201
//   POST /activity-search-service-1.2/json/matchesByDeviceId  (signed form) the stored activities
//        among the asked external ids (FIT start times)
//   GET  /device-service/deviceservice/multiple-activity-trackers  (signed) "true" or "false"
//   POST /device-service/softwareupdate/device  (signed, application/xml) a device description
//   POST /Lorvan/ProtobufApi/ApplicationService/ReportSyncEvent  an OstrelSyncEventRequest; 400
//        when it does not parse
// Control:
//   GET  /_sim/sync/uploads          the files kept: [{md5, size, fitType, startTime, times, fileName}]
//   GET  /_sim/sync/uploads/<md5>    the bytes of one
//   GET  /_sim/sync/events           the sync events, decoded
//   GET  /_sim/sync/descriptions     the device descriptions received
//   POST /_sim/sync/config           {"statusDelayMs", "pendingPolls" (-1: 202 for ever), "multiTracker",
//                                     "holdUploadsAfter", "holdMs" (uploads after the first n are
//                                     answered that late, at most 10 s), "knownStartTimes" (start
//                                     times the activity matches name as held without their bytes)}
//   GET  /_sim/sync/held             the number of uploads being held
//   POST /_sim/sync/reset            forgets everything kept and the configuration

#include "OstrelSyncEventRequest.pb.h"
#include "SimulatorServer.h"
#include "fit/Decode.h"
#include "fit/FileIdMesg.h"
#include "fit/MesgBroadcaster.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace simulator {
namespace {

namespace an = Dodoze::Cartography::Services::Interface::Proto::Application::Analytics;

struct KeptFile {
  std::string md5;
  std::string bytes;
  int fitType = -1;
  quint32 startTime = 0;
  int times = 0;
  std::string fileName;
};

struct SyncState {
  std::mutex mutex;
  std::vector<KeptFile> files;
  std::map<std::string, int> pendingPollsLeft;  // status id -> 202 answers still to give
  int nextId = 1;
  QJsonArray events;
  QJsonArray descriptions;
  int statusDelayMs = 1;
  int pendingPolls = 0;
  bool multiTracker = false;
  // Uploads answered at once before the next ones are held for holdMs (0: none held).
  int holdUploadsAfter = 0;
  int holdMs = 0;
  int uploadsSeen = 0;
  int held = 0;
  std::set<quint32> knownStartTimes;
};

SyncState& state() {
  static SyncState s;
  return s;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

void sendJson(httplib::Response& res, const QJsonDocument& doc, int status = 200) {
  res.status = status;
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

std::string simulatorAddress(const httplib::Request& req) { return "http://" + req.get_header_value("Host"); }

// What the FIT codec reads of a file: whether it is a whole FIT file, its type and start time.
struct FitCheck {
  bool valid = false;
  int fitType = -1;
  quint32 startTime = 0;
};

class FileIdReader : public fit::FileIdMesgListener {
 public:
  void OnMesg(fit::FileIdMesg& mesg) override {
    if (seen) return;
    seen = true;
    fitType = mesg.GetType();
    startTime = mesg.GetTimeCreated();
  }
  bool seen = false;
  int fitType = -1;
  quint32 startTime = 0;
};

FitCheck checkFit(const std::string& bytes) {
  FitCheck out;
  std::istringstream header(bytes);
  std::istringstream whole(bytes);
  if (!fit::Decode().IsFIT(header) || !fit::Decode().CheckIntegrity(whole)) return out;
  try {
    std::istringstream stream(bytes);
    fit::MesgBroadcaster broadcaster;
    FileIdReader reader;
    broadcaster.AddListener(static_cast<fit::FileIdMesgListener&>(reader));
    broadcaster.Run(stream);
    out.valid = reader.seen;
    out.fitType = reader.fitType;
    out.startTime = reader.startTime;
  } catch (const std::exception&) {
    out.valid = false;
  }
  return out;
}

QJsonObject importResult(int id, const std::string& fileName, const QJsonArray& successes, const QJsonArray& failures) {
  return QJsonObject{{"detailedImportResult", QJsonObject{{"uploadId", id},
                                                          {"owner", 5550123},
                                                          {"processingTime", 3},
                                                          {"ipAddress", "127.0.0.1"},
                                                          {"fileName", qs(fileName)},
                                                          {"successes", successes},
                                                          {"failures", failures}}}};
}

QJsonObject message(int code, const char* content) { return QJsonObject{{"code", code}, {"content", content}}; }

void upload(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res) {
  if (req.has_header("Authorization") && !requireOAuth(server, req, res)) return;
  if (req.get_header_value("Content-Type") != "application/octet-stream") {
    res.status = 415;
    return;
  }
  const std::string fileName = req.path.substr(req.path.rfind('/') + 1);
  const FitCheck fit = checkFit(req.body);
  auto& s = state();
  std::unique_lock lock(s.mutex);
  if (s.holdMs > 0 && ++s.uploadsSeen > s.holdUploadsAfter) {
    // Held without the lock, so the control routes answer meanwhile.
    const int hold = std::min(s.holdMs, 10000);
    ++s.held;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    lock.lock();
    --s.held;
  }
  const int id = s.nextId++;
  if (!fit.valid) {
    sendJson(res,
             QJsonDocument(importResult(
                 id, fileName, {},
                 QJsonArray{QJsonObject{{"internalId", id},
                                        {"messages", QJsonArray{message(5, "The file is not a valid FIT file.")}}}})),
             400);
    return;
  }
  const std::string md5 =
      QCryptographicHash::hash(QByteArray::fromStdString(req.body), QCryptographicHash::Md5).toHex().toStdString();
  for (KeptFile& kept : s.files) {
    if (kept.md5 != md5) continue;
    ++kept.times;
    sendJson(res,
             QJsonDocument(
                 importResult(id, fileName, {},
                              QJsonArray{QJsonObject{{"internalId", id},
                                                     {"externalId", QString::number(fit.startTime)},
                                                     {"messages", QJsonArray{message(202, "Duplicate Activity.")}}}})),
             409);
    return;
  }
  s.files.push_back({md5, req.body, fit.fitType, fit.startTime, 1, fileName});
  const QJsonArray successes{
      QJsonObject{{"internalId", id}, {"externalId", QString::number(fit.startTime)}, {"messages", QJsonArray()}}};
  if (fit.fitType == 4) {
    s.pendingPollsLeft[std::to_string(id)] = s.pendingPolls;
    res.set_header("location", simulatorAddress(req) + "/activity-service/upload/" + std::to_string(id));
    res.set_header("location-in-milliseconds", std::to_string(s.statusDelayMs));
    sendJson(res, QJsonDocument(importResult(id, fileName, successes, {})), 202);
    return;
  }
  sendJson(res, QJsonDocument(importResult(id, fileName, successes, {})), 200);
}

QJsonObject describeEvent(const an::OstrelSyncEventRequest& event) {
  QJsonObject out{{"unitId", QString::number(event.unitinfo().unitid())},
                  {"softwareVersion", qs(event.unitinfo().softwareversion())},
                  {"hasSoftwareVersion", event.unitinfo().has_softwareversion()},
                  {"model", qs(event.unitinfo().model())},
                  {"deviceType", event.unitinfo().devicetype()},
                  {"result", int(event.result())},
                  {"operationType", int(event.operationtype())},
                  {"hasClientInfo", event.has_clientinfo()}};
  if (event.has_error()) {
    QJsonArray chain;
    for (const an::ErrorInfo* info = &event.error(); info;
         info = info->has_innererror() ? &info->innererror() : nullptr)
      chain.append(QJsonObject{
          {"type", qs(info->type())}, {"message", qs(info->message())}, {"hasMessage", info->has_message()}});
    out.insert("errors", chain);
  }
  return out;
}

const RouteRegistration kSync([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;

  http.Get(R"(/UploadConfigurationService/UnitUploadSettings/(\d+))", [s](const httplib::Request& req,
                                                                          httplib::Response& res) {
    if (req.get_header_value("Dodoze-Client-Guid").empty() || req.get_param_value("clientId") != "Ostrel-Mac") {
      res.status = 400;
      return;
    }
    std::string fixture = "web/sync/upload-settings/" + req.matches[1].str() + ".json";
    if (s->fixtureFile(fixture).empty()) fixture = "web/sync/upload-settings.json";
    QFile file(QString::fromStdString(s->fixtureFile(fixture).string()));
    if (!file.open(QIODevice::ReadOnly)) {
      res.status = 404;
      return;
    }
    QByteArray content = file.readAll();
    content.replace("{{simulator}}", QByteArray::fromStdString(simulatorAddress(req)));
    res.set_content(content.toStdString(), "application/json");
  });

  http.Post(R"(/upload-service/upload(/.*)?)",
            [s](const httplib::Request& req, httplib::Response& res) { upload(*s, req, res); });

  http.Get(R"(/activity-service/upload/(\d+))", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    std::lock_guard lock(state().mutex);
    const auto it = state().pendingPollsLeft.find(req.matches[1].str());
    if (it == state().pendingPollsLeft.end()) {
      res.status = 404;
      return;
    }
    if (it->second != 0) {
      if (it->second > 0) --it->second;
      res.status = 202;
      return;
    }
    res.status = 201;
  });

  http.Post(
      "/activity-search-service-1.2/json/matchesByDeviceId", [s](const httplib::Request& req, httplib::Response& res) {
        if (!requireOAuth(*s, req, res)) return;
        const QUrlQuery form(qs(req.body));
        if (form.queryItemValue("deviceId").isEmpty()) {
          res.status = 400;
          return;
        }
        QJsonObject matches;
        std::lock_guard lock(state().mutex);
        for (const QString& id : form.allQueryItemValues("externalIds")) {
          bool known = false;
          const quint32 start = id.toUInt(&known);
          if (known && state().knownStartTimes.count(start))
            matches.insert(id, QJsonObject{{"match", QJsonObject{{"activityId", "known-" + id}}}});
          for (const KeptFile& kept : state().files) {
            if (kept.fitType == 4 && QString::number(kept.startTime) == id)
              matches.insert(id, QJsonObject{{"match", QJsonObject{{"activityId", QString::fromStdString(kept.md5)}}}});
          }
        }
        sendJson(res, QJsonDocument(QJsonObject{{"matches", matches}}));
      });

  http.Get("/device-service/deviceservice/multiple-activity-trackers",
           [s](const httplib::Request& req, httplib::Response& res) {
             if (!requireOAuth(*s, req, res)) return;
             std::lock_guard lock(state().mutex);
             res.set_content(state().multiTracker ? "true" : "false", "text/plain");
           });

  http.Post("/device-service/softwareupdate/device", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    if (req.get_header_value("Content-Type") != "application/xml") {
      res.status = 400;
      return;
    }
    std::lock_guard lock(state().mutex);
    state().descriptions.append(qs(req.body));
    res.status = 200;
  });

  http.Post("/Lorvan/ProtobufApi/ApplicationService/ReportSyncEvent", [](const httplib::Request& req,
                                                                         httplib::Response& res) {
    an::OstrelSyncEventRequest event;
    if (req.get_header_value("Content-Type") != "application/octet-stream" || !event.ParseFromString(req.body)) {
      res.status = 400;
      return;
    }
    std::lock_guard lock(state().mutex);
    state().events.append(describeEvent(event));
    res.status = 200;
  });

  // Control.
  http.Get("/_sim/sync/uploads", [](const httplib::Request&, httplib::Response& res) {
    QJsonArray files;
    std::lock_guard lock(state().mutex);
    for (const KeptFile& kept : state().files)
      files.append(QJsonObject{{"md5", qs(kept.md5)},
                               {"size", qint64(kept.bytes.size())},
                               {"fitType", kept.fitType},
                               {"startTime", qint64(kept.startTime)},
                               {"times", kept.times},
                               {"fileName", qs(kept.fileName)}});
    sendJson(res, QJsonDocument(files));
  });
  http.Get(R"(/_sim/sync/uploads/([0-9a-f]+))", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    for (const KeptFile& kept : state().files) {
      if (kept.md5 != req.matches[1].str()) continue;
      res.set_content(kept.bytes, "application/octet-stream");
      return;
    }
    res.status = 404;
  });
  http.Get("/_sim/sync/events", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    sendJson(res, QJsonDocument(state().events));
  });
  http.Get("/_sim/sync/descriptions", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    sendJson(res, QJsonDocument(state().descriptions));
  });
  http.Post("/_sim/sync/config", [](const httplib::Request& req, httplib::Response& res) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    std::lock_guard lock(state().mutex);
    if (o.contains("statusDelayMs")) state().statusDelayMs = std::max(0, o.value("statusDelayMs").toInt());
    if (o.contains("pendingPolls")) state().pendingPolls = std::max(-1, o.value("pendingPolls").toInt());
    if (o.contains("multiTracker")) state().multiTracker = o.value("multiTracker").toBool();
    if (o.contains("holdUploadsAfter")) state().holdUploadsAfter = std::max(0, o.value("holdUploadsAfter").toInt());
    if (o.contains("knownStartTimes")) {
      state().knownStartTimes.clear();
      for (const QJsonValue& v : o.value("knownStartTimes").toArray())
        state().knownStartTimes.insert(quint32(v.toDouble()));
    }
    if (o.contains("holdMs")) {
      state().holdMs = std::max(0, o.value("holdMs").toInt());
      state().uploadsSeen = 0;
    }
    res.status = 204;
  });
  http.Get("/_sim/sync/held", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    res.set_content(std::to_string(state().held), "text/plain");
  });
  http.Post("/_sim/sync/reset", [](const httplib::Request&, httplib::Response& res) {
    auto& st = state();
    std::lock_guard lock(st.mutex);
    st.files.clear();
    st.pendingPollsLeft.clear();
    st.events = QJsonArray();
    st.descriptions = QJsonArray();
    st.statusDelayMs = 1;
    st.pendingPolls = 0;
    st.multiTracker = false;
    st.holdUploadsAfter = 0;
    st.holdMs = 0;
    st.uploadsSeen = 0;
    st.knownStartTimes.clear();
    res.status = 204;
  });
});

}  // namespace
}  // namespace simulator
