#pragma once
// Base of the query objects of the binary web API: each call is a request to a path under
// "Lorvan/ProtobufApi/" on ServerUtil::serverURL() whose body is one encoded protobuf message
// ("application/octet-stream"); the answer is another message. A subclass names its path,
// builds its request message and translates the answer; the fill operations describe the
// client and the device the same way in every call.

#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerUtil.h"

#include <google/protobuf/message_lite.h>
#include <memory>

namespace Dodoze::Cartography::Services::Interface::Proto {
namespace Common {
class Client;
class BasicUnitInfo;
class FullUnitInfo;
}  // namespace Common
namespace Application {
class EventClientInfo;
}
}  // namespace Dodoze::Cartography::Services::Interface::Proto

class AbstractProtoDelegate : public ServerRequestDelegate {
 public:
  static constexpr const char kApiPath[] = "Lorvan/ProtobufApi/";

  // The endpoint is the path under the API path of serverURL(), with one "/" between.
  AbstractProtoDelegate(const QString& urlPath, const QByteArray& httpMethod);
  AbstractProtoDelegate(const QUrl& url, const QByteArray& httpMethod);

  const QUrl& url() const { return mUrl; }
  const QByteArray& method() const { return mMethod; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // Sets the encoded message of buildMessage() as the body; none when it gives no message.
  virtual void prepareRequest(URLRequest& request);
  // The request message, or null.
  virtual std::unique_ptr<google::protobuf::MessageLite> buildMessage() { return nullptr; }

  void fillClient(Dodoze::Cartography::Services::Interface::Proto::Common::Client& client) const;
  void fillBasicUnit(Dodoze::Cartography::Services::Interface::Proto::Common::BasicUnitInfo& unit,
                     const UnitDescription& device) const;
  void fillBasicUnit(Dodoze::Cartography::Services::Interface::Proto::Common::BasicUnitInfo& unit,
                     quint32 unitId) const;
  void fillFullUnit(Dodoze::Cartography::Services::Interface::Proto::Common::FullUnitInfo& unit,
                    const UnitDescription& device) const;
  void fillEventClientInfo(Dodoze::Cartography::Services::Interface::Proto::Application::EventClientInfo& info) const;

 private:
  QUrl mUrl;
  QByteArray mMethod;
};
