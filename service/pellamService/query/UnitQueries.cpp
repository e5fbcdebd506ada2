#include "service/pellamService/query/UnitQueries.h"

#include "ContactRegisteredForUnitRequest.pb.h"
#include "ContactRegisteredForUnitResponse.pb.h"
#include "UnitManualsRequest.pb.h"
#include "UnitManualsResponse.pb.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "service/pellamService/query/ProtoMessages.h"

namespace unit = Dodoze::Cartography::Services::Interface::Proto::Unit;

GetDeviceManualsDelegate::GetDeviceManualsDelegate(quint32 unitId)
    : TypedServerRequestDelegate(QString::fromLatin1(kPath), "POST"), mUnitId(unitId) {}

std::unique_ptr<google::protobuf::MessageLite> GetDeviceManualsDelegate::buildMessage() {
  return clientAndUnitRequest<unit::UnitManualsRequest>(*this, mUnitId);
}

std::optional<QList<Hyperlink>> GetDeviceManualsDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  unit::UnitManualsResponse response;
  if (!parseProtoAnswer(data, response, QStringLiteral("Failed to parse UnitManualsResponse from data"), error))
    return {};
  if (response.manuals_size() == 0) return {};
  QList<Hyperlink> manuals;
  for (const auto& manual : response.manuals()) {
    if (manual.has_name() && manual.has_url())
      manuals.append(Hyperlink(answer::protoText(manual.name(), u"name"), answer::protoText(manual.url(), u"url")));
  }
  return manuals;
}

IsDeviceRegisteredDelegate::IsDeviceRegisteredDelegate(UnitDescription device)
    : TypedServerRequestDelegate(QString::fromLatin1(kPath), "POST"), mDevice(std::move(device)) {}

std::unique_ptr<google::protobuf::MessageLite> IsDeviceRegisteredDelegate::buildMessage() {
  return clientAndUnitRequest<unit::ContactRegisteredForUnitRequest>(*this, mDevice);
}

std::optional<bool> IsDeviceRegisteredDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  unit::ContactRegisteredForUnitResponse response;
  if (!parseProtoAnswer(data, response, QStringLiteral("Failed to parse ContactRegisteredForUnitResponse from data"),
                        error))
    return {};
  return response.has_clientinfo() && response.clientinfo();
}
