#include "DeviceLib/Detection/DeviceFinderUtils.h"

#include "DeviceLib/DeviceDataTypes/XMLReader.h"
#include "IOU/IOU_UsbLink.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "usb-io/SocketUsbBackend.h"

#include <QFile>

namespace {

quint16 configuredId(const char* key, quint16 fallback) {
  if (platform::UserDefaults::standardDomain().isEmpty()) return fallback;
  const QVariant value = platform::UserDefaults::standard().objectForKey(QString::fromLatin1(key));
  bool ok = false;
  const uint id = value.toUInt(&ok);
  return ok && id <= 0xFFFF ? quint16(id) : fallback;
}

void setText(const DeviceXmlDocument& xml, const QString& query, xmlNode* context, const QString& text) {
  xmlNode* node = xml.first(query, context);
  if (!node) return;
  xmlNodeSetContent(node, nullptr);
  xmlAddChild(node, xmlNewText(BAD_CAST text.toUtf8().constData()));
}

}  // namespace

DodozeDevicePtr DeviceFinderUtils::loadCaldaneDefaultValuesWithDevice(const DodozeDevice& device) {
  QFile resource(QStringLiteral(":/devicelib/CaldaneDefaultDodozeDevice.xml"));
  if (!resource.open(QIODevice::ReadOnly)) {
    DLOG_ERROR("The built-in default device description is missing");
    return nullptr;
  }
  auto xml = DeviceXmlDocument::parse(resource.readAll());
  if (!xml) return nullptr;
  const DeviceXmlDocument& doc = *xml;
  setText(doc, QStringLiteral(".//Id"), nullptr, QString::number(device.unitID()));
  setText(doc, QStringLiteral(".//Model/PartNumber"), nullptr, device.softwarePartNumber());
  setText(doc, QStringLiteral(".//Model/SoftwareVersion"), nullptr, device.softwareVersion());
  setText(doc, QStringLiteral(".//Model/Description"), nullptr, device.model());
  if (auto updates = doc.nodes(QStringLiteral(".//MassStorageMode/UpdateFile"))) {
    for (xmlNode* update : *updates) {
      if (doc.firstText(QStringLiteral("./PartNumber"), update) != QLatin1String("#PART_NUMBER#")) continue;
      const qint64 version = integerValue(device.softwareVersion());
      setText(doc, QStringLiteral("./PartNumber"), update, device.softwarePartNumber());
      setText(doc, QStringLiteral("./Version/Major"), update, QString::number(version / 100));
      setText(doc, QStringLiteral("./Version/Minor"), update, QString::number(version - (version / 100) * 100));
      break;
    }
  }
  const qint32 mountType = device.mountPoint() ? device.mountPoint()->mountType() : kMountTypeMassStorage;
  XMLReader reader(xml, std::nullopt, mountType);
  return DodozeDevice::initWithReader(reader, device.mountPoint());
}

QString USBDodozeDeviceFinderUtils::registryPath(const UsbDeviceEntry& device) {
  return device.portPath.isEmpty() ? device.syspath : device.portPath;
}

void USBDodozeDeviceFinderUtils::configurePacketLink() {
  iou::UsbConfig_t config;
  config.vendorId = dodozeVendorId();
  const QString socket = UdevSource::simulatedDevicesSocket();
  if (!socket.isEmpty()) config.backend = std::make_shared<SocketUsbBackend>(socket.toStdString());
  iou::SetUsbConfig(std::move(config));
}

quint16 USBDodozeDeviceFinderUtils::dodozeVendorId() { return configuredId("dodoze_usb_vendor_id", 0x2AD4); }
quint16 USBDodozeDeviceFinderUtils::antStickVendorId() { return configuredId("ant_stick_usb_vendor_id", 0x0FCF); }

qint32 USBDodozeDeviceFinderUtils::usbTypeForProductId(qint32 productId) {
  if (productId & 0x4000) return kUsbTypeMtp;
  if (productId == 3) return kUsbTypeDodozeMode;
  if (productId == 0x2008) return kUsbTypeMtp;
  return kUsbTypeOther;
}

QList<USBRegistryInfo> USBDodozeDeviceFinderUtils::connectedPaths(UdevSource& udev) {
  QList<USBRegistryInfo> out;
  for (const UsbDeviceEntry& device : udev.usbDevices()) {
    if (!isDodozeDevice(device) || device.syspath.isEmpty()) continue;
    out.append({device.registryId(), registryPath(device), usbTypeForProductId(device.productId)});
  }
  return out;
}

const QList<UnsupportedDeviceConnectionUtils::Row>& UnsupportedDeviceConnectionUtils::table() {
  static const QList<Row> rows = {{QStringLiteral("Drovas"), USBDodozeDeviceFinderUtils::dodozeVendorId(), 0x0D01}};
  return rows;
}

qint32 UnsupportedDeviceConnectionUtils::getUnsupportedDeviceTypeFromString(const QString& kind) {
  return kind == QLatin1String("Drovas") ? 1 : 0;
}

std::optional<UnsupportedDeviceConnectionUtils::Row> UnsupportedDeviceConnectionUtils::rowFor(
    const UsbDeviceEntry& device) {
  for (const Row& row : table()) {
    if (device.vendorId == row.vendorId && device.productId == row.productId) return row;
  }
  return std::nullopt;
}

QList<UnsupportedDevice> UnsupportedDeviceConnectionUtils::connectedDevices(UdevSource& udev) {
  QList<UnsupportedDevice> out;
  for (const UsbDeviceEntry& device : udev.usbDevices()) {
    if (const auto row = rowFor(device)) {
      out.append(UnsupportedDevice(device.registryId(), quint32(getUnsupportedDeviceTypeFromString(row->kind))));
    }
  }
  return out;
}
