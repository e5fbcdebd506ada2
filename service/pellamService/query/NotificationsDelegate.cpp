#include "service/pellamService/query/NotificationsDelegate.h"

#include "NotificationsRequest.pb.h"
#include "NotificationsResponse.pb.h"
#include "service/pellamService/query/ProtoMessages.h"

namespace proto = Dodoze::Cartography::Services::Interface::Proto;

NotificationsDelegate::NotificationsDelegate(std::shared_ptr<const KnownDevices> devices)
    : TypedServerRequestDelegate(QString::fromLatin1(kPath), "POST"), mDevices(std::move(devices)) {}

std::unique_ptr<google::protobuf::MessageLite> NotificationsDelegate::buildMessage() {
  auto request = std::make_unique<proto::Application::NotificationsRequest>();
  fillClient(*request->mutable_clientinfo());
  if (mDevices) {
    for (const UnitDescription& device : mDevices->allDevices()) fillBasicUnit(*request->add_units(), device);
  }
  return request;
}

std::optional<NotificationsAnswer> NotificationsDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  auto response = std::make_shared<proto::Application::NotificationsResponse>();
  if (!parseProtoAnswer(data, *response, QStringLiteral("Failed to parse NotificationResponse from data"), error))
    return {};
  return response;
}
