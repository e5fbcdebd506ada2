// Feeds device description files to the description reader the way the device manager loads a
// device: parse the document, make the reader for a volume and for an MTP device, build the
// device from it, and ask the reader what the device manager asks later.

#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "DeviceLib/DeviceDataTypes/XMLReader.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "core/device/Capabilities.h"
#include "platform/Log.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    dlog::setMask(0);
    return true;
  }();
  (void)quiet;
  static const MountPointPtr volume =
      MassStorageMountPoint::create(QUrl::fromLocalFile(QStringLiteral("/nonexistent")));

  auto document = DeviceXmlDocument::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!document) return 0;
  for (const qint32 mountType : {qint32(kMountTypeMassStorage), qint32(kMountTypeMTP)}) {
    const auto reader = XMLReader::readerWithXML(document, std::nullopt, mountType);
    if (!reader) continue;
    (void)DodozeDevice::initWithReader(*reader, volume);
    Error error;
    QString text;
    (void)reader->getDisplayName(&text, &error);
    (void)reader->getActiveKeyboard(&text, &error);
    (void)reader->getExternalStorageLocations(&error);
    (void)reader->getSupportedTools();
    bool flag = false;
    (void)reader->getCanDeleteTDXMLOnUpdates(&flag, &error);
    (void)reader->getWifiVerificationSupported(&flag, &error);
    (void)reader->supportsEjectAfterFirmwareTransfer(&flag, &error);
    qint64 battery = 0;
    (void)reader->getBatteryStatus(&battery, &error);
    (void)reader->getMediaVolumeLabel(QStringLiteral("Music"), &error);
    (void)reader->getTrackPath(QStringLiteral("Music"), &error);
    (void)reader->getMediaAppsCacheSize();
    (void)reader->getReservedSpace();
    (void)reader->getUpdatesToInstallLocations();
    (void)XMLReader::getMediaPathForKey(QStringLiteral("FITBinary"), *document, mountType, &error);
  }
  return 0;
}
