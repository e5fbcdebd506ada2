// The fitness service's queue of files for each device. Signed endpoints check the OAuth 1.0
// signature (401 otherwise); every request is logged and tests read the log back.
//   GET    /device-service/devicemessage/messages?device_id=<unit>  (signed) the device's queue:
//          {"serviceHost", "messages": [...]} with "{{simulator}}" standing for this simulator; a
//          device whose queue no test set starts with fixtures/web/sync/device-queue/<unit>.json
//   POST   /device-service/devicemessage/message/<id>?status=received  (signed, with
//          "X-HTTP-Method-Override: PUT") the message is received: it leaves the queue
//   DELETE /device-service/devicemessage/message/<id>  (signed) the message leaves the queue (204,
//          also for a message no queue holds)
//   GET    /download-service/files/<name>  (signed) a queued file with its scripted status and
//          delay; also reached through the file routes below
//   GET    /device-service/deviceservice/all-settings/fit/<unit>, /biometric-service/heartRateZones/FIT/DEFAULT
//          (signed) the set-up files of an ANT tracker (FIT settings and sport files)
//   GET    /sync-service/checkback/<seconds>  (signed) a check-back file (FIT) whose callback time
//          lies that many seconds after now (negative: before; "none": without one)
//   GET    /sync-service/trueup  (signed) an adjustments file (FIT type 39)
//   GET    /sync-service/fit/<type>  (signed) a small FIT file of that file type (a course: 6)
// Control:
//   POST /_sim/sync/queue/<unit>        the queue (JSON array of messages) replaces the device's
//   GET  /_sim/sync/queue/<unit>        the messages still queued
//   POST /_sim/sync/files/<name>?status=<n>&delayMs=<ms>  the body is the file (status 200 and no
//                                       delay by default; at most 10 s)
//   GET  /_sim/sync/queue-log           [{"method", "path", "time" (ms since reset), "end", "inFlight"}]
//   POST /_sim/sync/queue-reset         forgets queues, files and the log

#include "SimulatorServer.h"
#include "SyncQueue.h"
#include "fit/CallbackDelayMesg.h"
#include "fit/Encode.h"
#include "fit/FileIdMesg.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <mutex>
#include <thread>

namespace simulator {
namespace {

// Seconds between the Unix epoch and the FIT epoch (1989-12-31 00:00:00 UTC).
constexpr qint64 kFitEpochOffset = 631065600;

struct QueuedFile {
  std::string bytes;
  int status = 200;
  int delayMs = 0;
};

struct QueueState {
  std::mutex mutex;
  std::map<std::string, QJsonArray> queues;  // unit id -> messages (set, or read from the fixture)
  std::map<std::string, QueuedFile> files;
  QJsonArray log;
  QElapsedTimer clock;
  int inFlight = 0;
  qint64 nextMessageId = 70001;  // the ids of the messages other services queue
};

QueueState& state() {
  static QueueState s;
  static std::once_flag once;
  std::call_once(once, [] { s.clock.start(); });
  return s;
}

// The device's queue, read from its fixture when nothing set it yet; the state's lock is held.
QJsonArray& queueLocked(const SimulatorServer& server, const std::string& unit) {
  auto& queues = state().queues;
  if (!queues.count(unit)) {
    QFile fixture(QString::fromStdString(server.fixtureFile("web/sync/device-queue/" + unit + ".json").string()));
    queues[unit] =
        fixture.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(fixture.readAll()).array() : QJsonArray();
  }
  return queues[unit];
}

std::string simulatorAddress(const httplib::Request& req) { return "http://" + req.get_header_value("Host"); }

void sendJson(httplib::Response& res, const QJsonDocument& doc, int status = 200) {
  res.status = status;
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// Logs the request; the index of its entry.
qsizetype logRequest(const httplib::Request& req) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  ++s.inFlight;
  s.log.append(QJsonObject{{"method", QString::fromStdString(req.method)},
                           {"path", QString::fromStdString(req.path)},
                           {"time", double(s.clock.elapsed())},
                           {"inFlight", s.inFlight}});
  return s.log.size() - 1;
}

void endRequest(qsizetype entry) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  --s.inFlight;
  QJsonObject o = s.log.at(entry).toObject();
  o.insert("end", double(s.clock.elapsed()));
  s.log.replace(entry, o);
}

std::string fitFile(quint8 fileType, std::optional<qint64> callbackUnixTime) {
  fit::FileIdMesg fileId;
  fileId.SetType(fileType);
  fileId.SetManufacturer(1);
  fileId.SetDodozeProduct(3111);
  fileId.SetSerialNumber(3900123456u);
  fileId.SetTimeCreated(quint32(QDateTime::currentSecsSinceEpoch() - kFitEpochOffset));
  fit::BufferEncode encoder;
  encoder.Open();
  encoder.Write(fileId);
  if (callbackUnixTime) {
    fit::CallbackDelayMesg delay;
    delay.SetTrueUpTime(quint32(*callbackUnixTime - kFitEpochOffset));
    encoder.Write(delay);
  }
  return encoder.Close();
}

// Removes the message from every queue; true when one held it.
bool removeMessage(const std::string& id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  bool found = false;
  for (auto& [unit, messages] : s.queues) {
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
      if (QString::number(qint64(messages.at(i).toObject().value("messageId").toDouble())).toStdString() != id)
        continue;
      messages.removeAt(i);
      found = true;
    }
  }
  return found;
}

}  // namespace

void queueDeviceMessage(const SimulatorServer& server, const std::string& unit, QJsonObject message,
                        const std::string& fileName, const std::string& bytes) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  message.insert("messageId", double(s.nextMessageId++));
  queueLocked(server, unit).append(message);
  QueuedFile file;
  file.bytes = bytes;
  s.files[fileName] = file;
}

namespace {

const RouteRegistration kSyncQueue([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;

  http.Get("/device-service/devicemessage/messages", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res)) {
      QByteArray body;
      {
        std::lock_guard lock(state().mutex);
        const QJsonArray messages = queueLocked(*s, req.get_param_value("device_id"));
        body = QJsonDocument(QJsonObject{{"serviceHost", "simulator"}, {"messages", messages}})
                   .toJson(QJsonDocument::Compact);
      }
      body.replace("{{simulator}}", QByteArray::fromStdString(simulatorAddress(req)));
      res.set_content(body.toStdString(), "application/json");
    }
    endRequest(entry);
  });

  http.Post(R"(/device-service/devicemessage/message/(\d+))", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res)) {
      if (req.get_param_value("status") != "received" || req.get_header_value("X-HTTP-Method-Override") != "PUT") {
        res.status = 400;
      } else {
        res.status = removeMessage(req.matches[1].str()) ? 200 : 404;
      }
    }
    endRequest(entry);
  });

  http.Delete(R"(/device-service/devicemessage/message/(\d+))",
              [s](const httplib::Request& req, httplib::Response& res) {
                const qsizetype entry = logRequest(req);
                if (requireOAuth(*s, req, res)) {
                  removeMessage(req.matches[1].str());
                  res.status = 204;
                }
                endRequest(entry);
              });

  http.Get(R"(/download-service/files/([A-Za-z0-9_.-]+))", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res)) {
      QueuedFile file;
      bool found = false;
      {
        std::lock_guard lock(state().mutex);
        const auto it = state().files.find(req.matches[1].str());
        found = it != state().files.end();
        if (found) file = it->second;
      }
      if (file.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(file.delayMs, 10000)));
      if (!found) {
        res.status = 404;
      } else {
        res.status = file.status;
        res.set_content(file.bytes, "application/octet-stream");
      }
    }
    endRequest(entry);
  });

  http.Get(R"(/device-service/deviceservice/all-settings/fit/(\d+))",
           [s](const httplib::Request& req, httplib::Response& res) {
             const qsizetype entry = logRequest(req);
             if (requireOAuth(*s, req, res)) res.set_content(fitFile(2, std::nullopt), "application/octet-stream");
             endRequest(entry);
           });
  http.Get("/biometric-service/heartRateZones/FIT/DEFAULT", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res)) res.set_content(fitFile(3, std::nullopt), "application/octet-stream");
    endRequest(entry);
  });
  http.Get(R"(/sync-service/checkback/(-?\d+|none))", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res)) {
      const std::string when = req.matches[1].str();
      std::optional<qint64> time;
      if (when != "none") time = QDateTime::currentSecsSinceEpoch() + QString::fromStdString(when).toLongLong();
      res.set_content(fitFile(39, time), "application/octet-stream");
    }
    endRequest(entry);
  });
  http.Get(R"(/sync-service/fit/(\d{1,3}))", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res))
      res.set_content(fitFile(quint8(QString::fromStdString(req.matches[1].str()).toUInt()), std::nullopt),
                      "application/octet-stream");
    endRequest(entry);
  });
  http.Get("/sync-service/trueup", [s](const httplib::Request& req, httplib::Response& res) {
    const qsizetype entry = logRequest(req);
    if (requireOAuth(*s, req, res)) res.set_content(fitFile(39, std::nullopt), "application/octet-stream");
    endRequest(entry);
  });

  // Control.
  http.Post(R"(/_sim/sync/queue/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    if (!doc.isArray()) {
      res.status = 400;
      return;
    }
    std::lock_guard lock(state().mutex);
    state().queues[req.matches[1].str()] = doc.array();
    res.status = 204;
  });
  http.Get(R"(/_sim/sync/queue/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    sendJson(res, QJsonDocument(state().queues[req.matches[1].str()]));
  });
  http.Post(R"(/_sim/sync/files/([A-Za-z0-9_.-]+))", [](const httplib::Request& req, httplib::Response& res) {
    QueuedFile file;
    file.bytes = req.body;
    if (req.has_param("status")) file.status = QString::fromStdString(req.get_param_value("status")).toInt();
    if (req.has_param("delayMs")) file.delayMs = QString::fromStdString(req.get_param_value("delayMs")).toInt();
    std::lock_guard lock(state().mutex);
    state().files[req.matches[1].str()] = file;
    res.status = 204;
  });
  http.Get("/_sim/sync/queue-log", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    sendJson(res, QJsonDocument(state().log));
  });
  http.Post("/_sim/sync/queue-reset", [](const httplib::Request&, httplib::Response& res) {
    auto& st = state();
    std::lock_guard lock(st.mutex);
    st.queues.clear();
    st.files.clear();
    st.log = QJsonArray();
    st.clock.restart();
    res.status = 204;
  });
});

}  // namespace
}  // namespace simulator
