#pragma once
// The messages the maker's application web service has for this installation and its
// devices: POST "Lorvan/ProtobufApi/ApplicationService/GetNotifications" with a
// NotificationsRequest (the client description and one entry per known device); the answer is
// a NotificationsResponse.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "service/pellamService/query/KnownDevices.h"

#include <memory>

class NotificationsDelegate : public AbstractProtoDelegate {
 public:
  static constexpr const char kPath[] = "ApplicationService/GetNotifications";

  // The request names every device of `devices` at the moment it is built; none without a source.
  explicit NotificationsDelegate(std::shared_ptr<const KnownDevices> devices);

  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // A std::shared_ptr<NotificationsResponse>; nothing for an empty body; the error
  // ("ServerRequest", 0) when the body does not parse.
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  std::shared_ptr<const KnownDevices> mDevices;
};
