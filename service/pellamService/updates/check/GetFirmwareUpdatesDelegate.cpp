#include "service/pellamService/updates/check/GetFirmwareUpdatesDelegate.h"

#include "AllUnitSoftwareUpdatesRequest.pb.h"
#include "AllUnitSoftwareUpdatesResponse.pb.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceUtilities.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/ProtoMessages.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

#include <QFile>
#include <QStringDecoder>

namespace softwareupdate = Dodoze::Cartography::Services::Interface::Proto::SoftwareUpdate;

namespace {

// The whole file as UTF-8 text; nothing when it cannot be read or is not UTF-8.
std::optional<QByteArray> utf8File(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  [[maybe_unused]] const QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return bytes;
}

}  // namespace

GetFirmwareUpdatesDelegate::GetFirmwareUpdatesDelegate(std::shared_ptr<const XMLDevice> device)
    : TypedServerRequestDelegate(QString::fromLatin1(kPath), "POST"), mDevice(std::move(device)) {}

void GetFirmwareUpdatesDelegate::prepareRequest(URLRequest& request) {
  softwareupdate::AllUnitSoftwareUpdatesRequest message;
  fillClient(*message.mutable_clientinfo());
  if (mDevice) {
    const QString path = DeviceUtilities::pathToDeviceXML(mDevice->unitID());
    if (const auto xml = utf8File(path)) {
      message.set_dodozedevicexml(xml->constData(), size_t(xml->size()));
    } else {
      DLOG_WARN("Asking for software updates of [{}] without its description: cannot read {}", mDevice->unitID(), path);
    }
  }
  request.setHttpBody(serializedMessage(message));
}

std::optional<FirmwareUpdatesByKey> GetFirmwareUpdatesDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  softwareupdate::AllUnitSoftwareUpdatesResponse response;
  if (!parseProtoAnswer(data, response, QStringLiteral("Failed to parse AllUnitSoftwareUpdatesResponse from data"),
                        error))
    return {};
  if (response.softwareupdateoptions_size() == 0) return {};
  const bool deviceMayDropDescription = mDevice && mDevice->canDeleteTDXMLOnUpdates();
  FirmwareUpdatesByKey updates;
  for (const auto& option : response.softwareupdateoptions()) {
    auto update = FirmwareUpdateFactory::firmwareUpdateWithProto(option);
    if (!update) continue;
    if (deviceMayDropDescription) update->setRequiresRestart(true);
    updates.insert(update->updateKey(), *update);
  }
  return updates;
}
