#include "client/UI/Shared/ChooseDeviceModel.h"

#include "client/Util/Texts.h"
#include "platform/Log.h"

#include <initializer_list>

namespace {

QString firstNonEmpty(std::initializer_list<QString> texts) {
  for (const QString& text : texts)
    if (!text.isEmpty()) return text;
  return {};
}

}  // namespace

ChooseDeviceModel::ChooseDeviceModel(const ClientDevice& device)
    : ChooseDeviceModel(device.name(), device.imagePath().isEmpty() ? QImage() : QImage(device.imagePath()), device,
                        device.serialNumber()) {}

ChooseDeviceModel::ChooseDeviceModel(const QString& name, const QImage& image, const ClientDevice& device,
                                     const QString& serialNumber)
    : mDevice(device),
      mDisplayName(firstNonEmpty({name, device.name(), device.model()})),
      mSerialDisplay(fillText(QStringLiteral("SerialNumberFormat"), {serialNumber})),
      mImage(image.isNull() && !device.imagePath().isEmpty() ? QImage(device.imagePath()) : image) {
  DLOG_INFO("ChooseDeviceModel - init with device {}", device.unitID());
}
