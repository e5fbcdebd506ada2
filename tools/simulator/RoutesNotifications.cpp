// The application web service's notifications: POST
// /Lorvan/ProtobufApi/ApplicationService/GetNotifications takes a NotificationsRequest and
// answers a NotificationsResponse built from fixtures/web/notifications.json ({"Messages":
// [...]}, members named as the message's fields). A message with a "UnitId" goes only to a
// request that names that unit. A "Type" or "Level" outside its enumeration is still sent, as
// the raw number on the wire, the way a newer server would. A body that is not an
// octet-stream NotificationsRequest gets 400. Tests script other answers with /_sim/script.

#include "NotificationsRequest.pb.h"
#include "NotificationsResponse.pb.h"
#include "SimulatorServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <google/protobuf/unknown_field_set.h>
#include <optional>
#include <set>

namespace simulator {
namespace {

namespace application = Dodoze::Cartography::Services::Interface::Proto::Application;

application::NotificationsResponse responseFor(const QJsonArray& messages, const std::set<qint64>& units) {
  application::NotificationsResponse response;
  for (const QJsonValue& entry : messages) {
    const QJsonObject o = entry.toObject();
    const QJsonValue unit = o.value(QLatin1String("UnitId"));
    if (unit.isDouble() && !units.count(qint64(unit.toDouble()))) continue;
    application::NotificationsMessage* m = response.add_messages();
    const auto text = [&o](const char* key) -> std::optional<std::string> {
      const QJsonValue value = o.value(QLatin1String(key));
      if (!value.isString()) return std::nullopt;
      return value.toString().toStdString();
    };
    // An enumeration number outside the table goes out as a bare varint of the field.
    const auto number = [&o, m](const char* key, int field, bool (*isValid)(int)) -> std::optional<int> {
      const QJsonValue value = o.value(QLatin1String(key));
      if (!value.isDouble()) return std::nullopt;
      if (isValid(value.toInt())) return value.toInt();
      m->mutable_unknown_fields()->AddVarint(field, quint64(qint64(value.toInt())));
      return std::nullopt;
    };
    if (const auto t = text("Title")) m->set_title(*t);
    if (const auto t = text("Message")) m->set_message(*t);
    if (unit.isDouble()) m->set_unitid(qint64(unit.toDouble()));
    if (const auto n = number("Type", application::NotificationsMessage::kTypeFieldNumber,
                              application::NotificationMessageType_IsValid))
      m->set_type(application::NotificationMessageType(*n));
    if (const auto n = number("Level", application::NotificationsMessage::kLevelFieldNumber,
                              application::NotificationLevel_IsValid))
      m->set_level(application::NotificationLevel(*n));
    if (const auto t = text("LinkText")) m->set_linktext(*t);
    if (const auto t = text("LinkUrl")) m->set_linkurl(*t);
  }
  return response;
}

const RouteRegistration kNotifications([](SimulatorServer& server) {
  SimulatorServer* s = &server;
  server.http().Post("/Lorvan/ProtobufApi/ApplicationService/GetNotifications", [s](const httplib::Request& req,
                                                                                    httplib::Response& res) {
    application::NotificationsRequest request;
    if (req.get_header_value("Content-Type") != "application/octet-stream" || !request.ParseFromString(req.body)) {
      res.status = 400;
      return;
    }
    std::set<qint64> units;
    for (const auto& unit : request.units()) units.insert(unit.unitid());
    const QJsonArray messages =
        s->fixtureJson("web/notifications.json").object().value(QLatin1String("Messages")).toArray();
    res.set_content(responseFor(messages, units).SerializeAsString(), "application/octet-stream");
  });
});

}  // namespace
}  // namespace simulator
