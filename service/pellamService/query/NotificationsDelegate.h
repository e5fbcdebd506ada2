#pragma once
// The messages the maker's application web service has for this installation and its
// devices: POST "Lorvan/ProtobufApi/ApplicationService/GetNotifications" with a
// NotificationsRequest (the client description and one entry per known device); the answer is
// a NotificationsResponse.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "service/pellamService/query/KnownDevices.h"

#include <memory>

namespace Dodoze::Cartography::Services::Interface::Proto::Application {
class NotificationsResponse;
}

// The parsed answer.
using NotificationsAnswer =
    std::shared_ptr<Dodoze::Cartography::Services::Interface::Proto::Application::NotificationsResponse>;

class NotificationsDelegate : public TypedServerRequestDelegate<NotificationsAnswer, AbstractProtoDelegate> {
 public:
  static constexpr const char kPath[] = "ApplicationService/GetNotifications";

  // The request names every device of `devices` at the moment it is built; none without a source.
  explicit NotificationsDelegate(std::shared_ptr<const KnownDevices> devices);

  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // The parsed NotificationsResponse; nothing for an empty body; the error
  // ("ServerRequest", 0) when the body does not parse.
  std::optional<NotificationsAnswer> translateBody(const QByteArray& data, Error* error) override;

 private:
  std::shared_ptr<const KnownDevices> mDevices;
};
