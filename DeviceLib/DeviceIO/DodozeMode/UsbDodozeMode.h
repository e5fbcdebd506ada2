#pragma once
// Packet-protocol devices on USB (mount type 1): the link object, the agent and the reader of a
// device named by its port path (USBRegistryInfo::ioPath), over the USB session of the legacy
// stack (iou::UsbLink_t). Each operation opens its own session; making a link object opens one to
// read the unit id. Firmware goes as a region package through iou::RgnPkgSender_t, which follows
// the device across its re-enumeration. registerDodozeModeDevices() installs the kinds of both
// packet-protocol transports and the USB mount point's unit-id reader.

#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceAgent.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceReader.h"

#include <QTimeZone>

class UsbDodozeModeIoLink : public DodozeModeIoLink {
 public:
  // Opens a session on the path and reads the unit id; null (the reason logged) when the path is
  // empty or the device does not answer.
  static std::shared_ptr<UsbDodozeModeIoLink> initWithPath(const QString& ioPath);
  // A new USB link for the path (packet checking off, the default time-out); legacy exceptions
  // when it cannot be opened (glo::InvalidInput_t "USB IO Path not specified" for an empty path).
  static std::unique_ptr<iol::Link_t> getIolLinkForPath(const QString& ioPath);

  UsbDodozeModeIoLink(quint32 unitId, QString ioPath);
  const QString& ioPath() const { return mIoPath; }

  std::unique_ptr<iol::Link_t> getIolLink() override;
  // The whole region package, whatever the region; the package names its regions. An offset
  // other than 0 is refused.
  bool installFirmwareToDevice(const QString& path, qint64 region, quint64 offset,
                               const std::shared_ptr<ProgressDelegate>& progress, Error* error) override;

 private:
  QString mIoPath;
};

class UsbDodozeModeDeviceAgent : public AbstractDodozeModeDeviceAgent {
 public:
  // The IOP commands and protocols of the USB agent.
  static constexpr quint16 kRemountProtocol = 1050;
  static constexpr quint16 kSetTimeProtocol = 1051;
  static constexpr quint16 kRemountCommand = 1071;
  static constexpr quint16 kSetTimeCommand = 6724;

  // The set-time record of the date in the zone: the date (device seconds), the zone's offset
  // now, and, when the zone has a transition ahead, the flag 1, the daylight-saving adjustment in
  // quarter hours and the start and end of daylight saving (18 bytes; 9 with the flag 0).
  static QByteArray setTimeRecord(const QDateTime& date, const QTimeZone& zone);

  // The agent of the mount point (a USBDodozeModeMountPoint); a link that cannot be made leaves
  // the agent without one.
  explicit UsbDodozeModeDeviceAgent(const MountPointPtr& mountPoint);

  bool supportsRemountToMassStorage() override;
  bool remountToMassStorage(Error* error) override;
  bool supportsSetTime() override;
  bool setTime(const QDateTime& time, Error* error) override;
};

class USBDodozeModeReader : public DodozeModeDeviceReader {
 public:
  // Null, with kDeviceErrorNoLink when no link can be made or the link's error when the device cannot
  // be read.
  static std::shared_ptr<USBDodozeModeReader> create(const MountPointPtr& mountPoint, Error* error);
};

// Installs the kinds of mount types 1 and 2 and the USB mount point's unit-id reader.
void registerDodozeModeDevices();
