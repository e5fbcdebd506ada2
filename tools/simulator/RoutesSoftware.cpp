// The service's own binary queries: software updates of a device, the application update,
// device manuals and registration, compatible shop products, and satellite ephemeris data.
// Answers come from fixtures/software/ (JSON objects whose members are named as the fields of
// the answer message); download addresses point at the fixture files under /files/, with
// their MD5 and size taken from the file. Every binary request must be an octet-stream body
// of the expected message, else the answer is 400. Tests script other answers with
// /_sim/script.
//
//   POST /Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates
//        firmware.json {"Options": [...]}: the options whose part number the posted device
//        description lists (an update file, or the model) at a lower version; "File" names
//        the fixture file of the option; "http://simulator.invalid/" in an option stands for
//        the simulator's own address. Versions compare as whole numbers, the device's as
//        major × 100 + minor.
//   POST /Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate
//        JSON body with "ApplicationName", "IsUserInteractive", "ClientInfo", "CurrentVersion";
//        application-update.json when its "VersionNumber" is newer than "CurrentVersion",
//        else an empty answer.
//   POST /Lorvan/ProtobufApi/UnitService/GetUnitManuals          manuals.json {"<unit id>": [...]}
//   POST /Lorvan/ProtobufApi/UnitService/IsContactRegisteredForUnit
//        registered-units.json {"Units": [...]}: true for a listed unit, false for others.
//   POST /Lorvan/ProtobufApi/ShopService/GetCompatibleProducts  shop-products.json
//   GET  /ephemeris/cpe/mtk/segments?segments=N   N objects {"data": Base64 of segment i}
//   GET  /ephemeris/cpe/sony?coverage=C           the bytes of a Sony file for C
//        Both need "Authorization: Bearer <token>" or the device headers
//        ("x-dodoze-unit-id", "x-dodoze-sw-part-number"), never both: 401 without, 400 with both.

#include "AllUnitSoftwareUpdatesRequest.pb.h"
#include "AllUnitSoftwareUpdatesResponse.pb.h"
#include "ApplicationUpdateResponse.pb.h"
#include "CompatibleProductsRequest.pb.h"
#include "CompatibleProductsResponse.pb.h"
#include "ContactRegisteredForUnitRequest.pb.h"
#include "ContactRegisteredForUnitResponse.pb.h"
#include "SimulatorServer.h"
#include "UnitManualsRequest.pb.h"
#include "UnitManualsResponse.pb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <google/protobuf/util/json_util.h>

namespace simulator {
namespace {

namespace proto = Dodoze::Cartography::Services::Interface::Proto;

constexpr const char kOctetStream[] = "application/octet-stream";

// Parses an octet-stream body; answers 400 and returns false when it is not the message.
bool readBinaryRequest(const httplib::Request& req, httplib::Response& res, google::protobuf::Message& message) {
  if (req.get_header_value("Content-Type") != kOctetStream || !message.ParseFromString(req.body)) {
    res.status = 400;
    return false;
  }
  return true;
}

void sendMessage(httplib::Response& res, const google::protobuf::Message& message) {
  res.set_content(message.SerializeAsString(), kOctetStream);
}

// Fills the message from a JSON object named by its fields; members it has no field for are
// ignored.
bool fromJson(const QJsonObject& object, google::protobuf::Message& message) {
  google::protobuf::util::JsonParseOptions options;
  options.ignore_unknown_fields = true;
  const std::string json = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
  return google::protobuf::util::JsonStringToMessage(json, &message, options).ok();
}

// The download address, MD5 and size of a fixture file, as seen by the client that asked.
bool fillFileUrl(const SimulatorServer& server, const httplib::Request& req, const QString& relative,
                 proto::Common::UrlDto& url) {
  const auto file = server.fixtureFile("software/" + relative.toStdString());
  if (file.empty()) return false;
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  url.set_type(proto::Common::Deliverable);
  url.set_url("http://" + req.get_header_value("Host") + "/files/software/" + relative.toStdString());
  url.set_md5(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
  url.set_size(bytes.size());
  return true;
}

// Part number to the version the device has (major × 100 + minor), from its description.
QMap<QString, qint64> installedSoftware(const std::string& xml) {
  QMap<QString, qint64> installed;
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  QStringList path;
  QString partNumber, modelVersion;
  qint64 major = 0, minor = 0;
  QString modelPart;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      path.append(reader.name().toString());
      const QString where = path.join(QLatin1Char('/'));
      if (where.endsWith(QLatin1String("UpdateFile"))) {
        partNumber.clear();
        major = minor = 0;
      } else if (where.endsWith(QLatin1String("UpdateFile/PartNumber"))) {
        partNumber = reader.readElementText();
        path.removeLast();
      } else if (where.endsWith(QLatin1String("UpdateFile/Version/Major"))) {
        major = reader.readElementText().toLongLong();
        path.removeLast();
      } else if (where.endsWith(QLatin1String("UpdateFile/Version/Minor"))) {
        minor = reader.readElementText().toLongLong();
        path.removeLast();
      } else if (where == QLatin1String("Device/Model/PartNumber")) {
        modelPart = reader.readElementText();
        path.removeLast();
      } else if (where == QLatin1String("Device/Model/SoftwareVersion")) {
        modelVersion = reader.readElementText();
        path.removeLast();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (path.join(QLatin1Char('/')).endsWith(QLatin1String("UpdateFile")) && !partNumber.isEmpty())
        installed.insert(partNumber, major * 100 + minor);
      if (!path.isEmpty()) path.removeLast();
    }
  }
  if (!modelPart.isEmpty() && !installed.contains(modelPart)) installed.insert(modelPart, modelVersion.toLongLong());
  return installed;
}

void softwareUpdates(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res) {
  proto::SoftwareUpdate::AllUnitSoftwareUpdatesRequest request;
  if (!readBinaryRequest(req, res, request)) return;
  proto::SoftwareUpdate::AllUnitSoftwareUpdatesResponse response;
  const auto installed = installedSoftware(request.dodozedevicexml());
  const QJsonArray options =
      server.fixtureJson("software/firmware.json").object().value(QLatin1String("Options")).toArray();
  for (const QJsonValue& value : options) {
    // "http://simulator.invalid/" in an option (its agreement's address) stands for this simulator.
    QByteArray text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    text.replace("http://simulator.invalid/",
                 QByteArray::fromStdString("http://" + req.get_header_value("Host") + "/"));
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const QString part = o.value(QLatin1String("PartNumber")).toString();
    if (!installed.contains(part) ||
        o.value(QLatin1String("SoftwareVersion")).toString().toLongLong() <= installed.value(part))
      continue;
    proto::SoftwareUpdate::SoftwareUpdateOption option;
    if (!fromJson(o, option) ||
        !fillFileUrl(server, req, o.value(QLatin1String("File")).toString(), *option.mutable_fileurl())) {
      res.status = 500;
      return;
    }
    *response.add_softwareupdateoptions() = option;
  }
  sendMessage(res, response);
}

void applicationUpdate(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res) {
  const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
  if (req.get_header_value("Content-Type") != "application/json" ||
      body.value(QLatin1String("ApplicationName")).toString() != QLatin1String("ostrel-mac") ||
      !body.value(QLatin1String("IsUserInteractive")).isBool() || !body.value(QLatin1String("ClientInfo")).isObject() ||
      !body.value(QLatin1String("CurrentVersion")).isString()) {
    res.status = 400;
    return;
  }
  const QJsonObject offer = server.fixtureJson("software/application-update.json").object();
  const auto offered = QVersionNumber::fromString(offer.value(QLatin1String("VersionNumber")).toString());
  const auto current = QVersionNumber::fromString(body.value(QLatin1String("CurrentVersion")).toString());
  proto::Application::ApplicationUpdateResponse response;
  if (!offered.isNull() && QVersionNumber::compare(offered, current) > 0) {
    if (!fromJson(offer, response) ||
        !fillFileUrl(server, req, offer.value(QLatin1String("File")).toString(), *response.mutable_fileurl())) {
      res.status = 500;
      return;
    }
  }
  sendMessage(res, response);
}

// Ephemeris requests name the device one way only; false (with the status set) otherwise.
bool ephemerisCaller(const httplib::Request& req, httplib::Response& res) {
  const bool bearer = req.get_header_value("Authorization").rfind("Bearer ", 0) == 0;
  const bool device = req.has_header("x-dodoze-unit-id");
  if (bearer && (device || req.has_header("x-dodoze-sw-part-number"))) {
    res.status = 400;
    return false;
  }
  if (!bearer && !device) {
    res.status = 401;
    return false;
  }
  return true;
}

// Segment i of an MTK answer: eight bytes that name it.
QByteArray mtkSegment(int i) { return QByteArray("MTK-") + QByteArray::number(i).rightJustified(4, '0'); }

const RouteRegistration kSoftware([](SimulatorServer& server) {
  const SimulatorServer* s = &server;
  auto& http = server.http();
  http.Post("/Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates",
            [s](const httplib::Request& req, httplib::Response& res) { softwareUpdates(*s, req, res); });
  http.Post("/Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate",
            [s](const httplib::Request& req, httplib::Response& res) { applicationUpdate(*s, req, res); });
  http.Post("/Lorvan/ProtobufApi/UnitService/GetUnitManuals", [s](const httplib::Request& req, httplib::Response& res) {
    proto::Unit::UnitManualsRequest request;
    if (!readBinaryRequest(req, res, request)) return;
    proto::Unit::UnitManualsResponse response;
    const QJsonArray manuals = s->fixtureJson("software/manuals.json")
                                   .object()
                                   .value(QString::number(request.basicunitinfo().unitid()))
                                   .toArray();
    for (const QJsonValue& manual : manuals) {
      if (!fromJson(manual.toObject(), *response.add_manuals())) res.status = 500;
    }
    sendMessage(res, response);
  });
  http.Post("/Lorvan/ProtobufApi/UnitService/IsContactRegisteredForUnit",
            [s](const httplib::Request& req, httplib::Response& res) {
              proto::Unit::ContactRegisteredForUnitRequest request;
              if (!readBinaryRequest(req, res, request)) return;
              proto::Unit::ContactRegisteredForUnitResponse response;
              const QJsonArray units =
                  s->fixtureJson("software/registered-units.json").object().value(QLatin1String("Units")).toArray();
              response.set_clientinfo(units.contains(QJsonValue(qint64(request.basicunitinfo().unitid()))));
              sendMessage(res, response);
            });
  http.Post("/Lorvan/ProtobufApi/ShopService/GetCompatibleProducts",
            [s](const httplib::Request& req, httplib::Response& res) {
              proto::Shop::CompatibleProductsRequest request;
              if (!readBinaryRequest(req, res, request)) return;
              if (!request.has_basicunitinfo()) {
                res.status = 400;
                return;
              }
              proto::Shop::CompatibleProductsResponse response;
              if (!fromJson(s->fixtureJson("software/shop-products.json").object(), response)) res.status = 500;
              sendMessage(res, response);
            });
  http.Get("/ephemeris/cpe/mtk/segments", [](const httplib::Request& req, httplib::Response& res) {
    if (!ephemerisCaller(req, res)) return;
    const int count = std::atoi(req.get_param_value("segments").c_str());
    if (count <= 0 || count > 100) {
      res.status = 400;
      return;
    }
    QJsonArray segments;
    for (int i = 0; i < count; ++i)
      segments.append(QJsonObject{{"data", QString::fromLatin1(mtkSegment(i).toBase64())}});
    res.set_content(QJsonDocument(segments).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  });
  http.Get("/ephemeris/cpe/sony", [](const httplib::Request& req, httplib::Response& res) {
    if (!ephemerisCaller(req, res)) return;
    const std::string coverage = req.get_param_value("coverage");
    if (coverage.empty()) {
      res.status = 400;
      return;
    }
    res.set_content("SONY-EPO coverage=" + coverage, kOctetStream);
  });
});

}  // namespace
}  // namespace simulator
