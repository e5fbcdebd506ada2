#include "service/pellamService/operations/store/PrepareGarageOperation.h"

#include "core/DLC/DLCContentItem.h"
#include "platform/Log.h"
#include "service/pellamService/operations/store/StoreTokens.h"

PrepareGarageOperation::PrepareGarageOperation(XMLDevicePtr device, DeviceFileServices services,
                                               PrepareGarageRequest request)
    : DeviceFileOperation(device, operation_tokens::prepareGarage(device ? device->unitID() : 0), std::move(services),
                          Presence::Wait),
      mRequest(std::move(request)) {}

namespace {

// The folder of the data type the item's content type names, and the last part of its download
// address; nothing when the device has no such data type.
std::optional<std::pair<QString, QString>> folderAndName(const GarageItem& item, const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  const auto type = types.constFind(item.contentType());
  const std::optional<DeviceDataType> input = type == types.constEnd() ? std::nullopt : type->firstInput();
  if (!input) {
    DLOG_WARN("Unsupported garage data type: {}", item.contentType());
    return std::nullopt;
  }
  return std::pair(input->filePath(), item.downloadURL() ? item.downloadURL()->fileName() : QString());
}

}  // namespace

QString PrepareGarageOperation::getFilePath(const GarageItem& item, const XMLDevice& device) {
  const auto place = folderAndName(item, device);
  return place ? QStringLiteral("%1/%2").arg(place->first, place->second) : QString();
}

std::optional<QString> PrepareGarageOperation::removalPath(const GarageItem& item, const XMLDevice& device) {
  const auto place = folderAndName(item, device);
  return place ? dlcpath::joinUnderFolder(place->first, place->second, "garage item") : std::nullopt;
}

QList<GarageItem> PrepareGarageOperation::getInstalledItems(const QList<GarageItem>& items, const XMLDevice& device,
                                                            DeviceAgent& agent) const {
  QList<GarageItem> installed;
  for (const GarageItem& item : items) {
    if (item.isCollection()) {
      const QList<GarageItem> members = item.collectionItems().values();
      if (!members.isEmpty() && getInstalledItems(members, device, agent).size() == members.size())
        installed.append(item);
      continue;
    }
    const QString path = getFilePath(item, device);
    if (!path.isEmpty() && agent.fileExistsInternal(path)) installed.append(item);
  }
  return installed;
}

void PrepareGarageOperation::work(const XMLDevicePtr& device) {
  const DeviceAgentPtr agent = agentOf(device);
  succeed(PrepareGarageResponse(getInstalledItems(mRequest.garageItems(), *device, *agent)));
}
