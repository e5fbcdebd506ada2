// The map-update web service and a third-party map source, all JSON over POST:
//
//   POST /Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates  fixtures/maps/map-updates.json
//   POST /Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails      fixtures/maps/details/<PartNumber>.json
//   POST /Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo          fixtures/maps/subscription.json
//   POST /maps/third-party/update                                      fixtures/maps/third-party.json
//   POST /api/maps/universal/update                                    fixtures/maps/universal/updates.json
//   POST /api/maps/universal/reinstall                                 fixtures/maps/universal/reinstalls.json
//   POST /api/maps/brindle/updates                                     fixtures/maps/brindle/updates.json
//   GET  /maps/coverage/<name>.png                                     a generated coverage picture
// (the detail fixtures' preview address, /files/maps/na.png, is a fixture file of its own)
//
// Each route checks what the service sends: "Accept" and "Content-Type" both
// "application/json" and a JSON object with exactly the keys of its request message; anything
// else gets 400. A details request for a part number without a fixture gets 404. The universal
// map routes answer their maps for the sample navigator (its description names its part number)
// and none for other devices; the update route takes a grouping mode of 1 or 2 only. In the answers
// "http://simulator.invalid/" stands for this simulator, so download hosts lead back to it (the
// content files come from the /downloads routes). Tests script other answers with /_sim/script.

#include "JsonRoutes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace simulator {
namespace {

quint32 crc32(const QByteArray& bytes) {
  static const auto table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  quint32 c = 0xffffffffu;
  for (const char byte : bytes) c = table[(c ^ static_cast<quint8>(byte)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void appendBigEndian(QByteArray& out, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((value >> shift) & 0xff));
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
  appendBigEndian(png, static_cast<quint32>(data.size()));
  const QByteArray typed = QByteArray(type, 4) + data;
  png.append(typed);
  appendBigEndian(png, crc32(typed));
}

// A small RGB picture: a frame in a colour of the part number around a lighter land mass.
QByteArray coveragePng(const QString& part) {
  constexpr quint32 kWidth = 160, kHeight = 100;
  const quint32 hash = crc32(part.toUtf8());
  const quint8 r = 40 + (hash & 0x7f), g = 80 + ((hash >> 8) & 0x7f), b = 60 + ((hash >> 16) & 0x7f);
  QByteArray rows;
  for (int y = 0; y < int(kHeight); ++y) {
    rows.append('\0');  // no filter
    for (int x = 0; x < int(kWidth); ++x) {
      const bool land = (x - 80) * (x - 80) / 4 + (y - 50) * (y - 50) < 1200 || (x > 20 && x < 60 && y > 15 && y < 45);
      rows.append(static_cast<char>(land ? r : 200));
      rows.append(static_cast<char>(land ? g : 220));
      rows.append(static_cast<char>(land ? b : 240));
    }
  }
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  appendBigEndian(header, kWidth);
  appendBigEndian(header, kHeight);
  header.append(QByteArray("\x08\x02\x00\x00\x00", 5));  // 8 bits, RGB, deflate, no filter, no interlace
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", qCompress(rows).mid(4));  // the zlib stream without Qt's length prefix
  appendChunk(png, "IEND", {});
  return png;
}

const RouteRegistration kMaps([](SimulatorServer& server) {
  const auto fixed = [](const char* relative) {
    return [relative](const QJsonObject& body) {
      // The client and unit descriptions must be objects.
      for (const QString& key : body.keys()) {
        if (key != QLatin1String("IsUserInteractive") && !body.value(key).isObject()) return std::string();
      }
      if (body.contains(QLatin1String("IsUserInteractive")) && !body.value(QLatin1String("IsUserInteractive")).isBool())
        return std::string();
      return std::string(relative);
    };
  };
  jsonPostRoute(server, "/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates",
                {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo"), QStringLiteral("IsUserInteractive")},
                fixed("maps/map-updates.json"));
  jsonPostRoute(server, "/Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo",
                {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo")}, fixed("maps/subscription.json"));
  jsonPostRoute(server, "/maps/third-party/update", {QStringLiteral("ClientInfo"), QStringLiteral("FullUnitInfo")},
                fixed("maps/third-party.json"));
  jsonPostRoute(server, "/Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails",
                {QStringLiteral("ClientInfo"), QStringLiteral("FullUnitInfo"), QStringLiteral("PartNumber")},
                [](const QJsonObject& body) {
                  const QString part = body.value(QLatin1String("PartNumber")).toString();
                  // Part numbers are letters, digits and dashes; anything else names no fixture.
                  static const QRegularExpression kPartNumber(QStringLiteral("^[A-Za-z0-9-]+$"));
                  if (!kPartNumber.match(part).hasMatch()) return std::string();
                  return "maps/details/" + part.toStdString() + ".json";
                });
  // The universal maps: for the sample navigator the fixtures, for any other device none.
  const auto universal = [](const QJsonObject& body, const char* relative) {
    if (!body.value(QLatin1String("dodozeDeviceXml")).isString()) return std::string();
    const bool navigator =
        body.value(QLatin1String("dodozeDeviceXml")).toString().contains(QLatin1String("<PartNumber>006-B3100-00<"));
    return std::string(navigator ? relative : "maps/universal/none.json");
  };
  jsonPostRoute(server, "/api/maps/universal/update", {QStringLiteral("dodozeDeviceXml"), QStringLiteral("options")},
                [universal](const QJsonObject& body) {
                  const QJsonObject options = body.value(QLatin1String("options")).toObject();
                  const QJsonValue mode = options.value(QLatin1String("groupingMode"));
                  if (options.size() != 1 || !mode.isDouble() || (mode.toDouble() != 1 && mode.toDouble() != 2))
                    return std::string();
                  return universal(body, "maps/universal/updates.json");
                });
  jsonPostRoute(server, "/api/maps/universal/reinstall", {QStringLiteral("dodozeDeviceXml")},
                [universal](const QJsonObject& body) { return universal(body, "maps/universal/reinstalls.json"); });
  // The regional-section offers of a unit.
  jsonPostRoute(server, "/api/maps/brindle/updates", {QStringLiteral("ClientInfo"), QStringLiteral("UnitInfo")},
                fixed("maps/brindle/updates.json"));
  server.http().Get(R"(/maps/coverage/([A-Za-z0-9-]+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
    const QByteArray png = coveragePng(QString::fromStdString(req.matches[1]));
    res.set_content(png.toStdString(), "image/png");
  });
});

}  // namespace
}  // namespace simulator
