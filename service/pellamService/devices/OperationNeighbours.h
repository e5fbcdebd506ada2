#pragma once
// What the operation engine uses of its neighbours: the device record and the SD-card record,
// the device manager and the SD-card manager with their delegate callbacks, and the usage
// telemetry client. Each is the narrow part the engine needs; the real components implement
// these classes, and the null versions below stand in until they are plugged in
// (OperationEnvironment).

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Error.h"
#include "service/pellamService/devices/DeviceManagerDelegate.h"

#include <QString>
#include <QVariantMap>
#include <memory>

// The service's record of one device (XMLDevice), as operations read it.
class DeviceRecord {
 public:
  virtual ~DeviceRecord() = default;
  virtual quint32 unitID() const = 0;
  virtual QString model() const = 0;
  // True while the device's mount point is present and connected.
  virtual bool isMountPointConnected() const = 0;
  // The mount type of its mount point (MountType); -1 without a mount point.
  virtual qint32 mountType() const = 0;
  // The identity of the volume its mount point was detected on (VolumeIdentity); not valid for a
  // device reached otherwise than as a volume, or not connected.
  virtual VolumeIdentity volumeIdentity() const { return {}; }
  // Measured transfer rates in KB per second; 0 when none was measured.
  virtual double historicalTransferRate() const = 0;
  virtual double historicalMediaTransferRate() const = 0;
};

// A connected updatable map SD card, as operations read it.
class SdCardRecord {
 public:
  virtual ~SdCardRecord() = default;
  virtual QString uniqueCardId() const = 0;
  virtual bool isMountPointConnected() const = 0;
};

// The device manager's calls that operations and the progress metrics make. Delegates are kept
// without ownership; once removeDeviceManagerDelegate has returned, the delegate is not called
// again (a callback under way on another thread is waited for).
class DeviceManagerInterface {
 public:
  virtual ~DeviceManagerInterface() = default;
  virtual void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) = 0;
  virtual void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) = 0;
  // The managed device of the unit, or null.
  virtual std::shared_ptr<DeviceRecord> getDevice(quint32 unitID) const = 0;
  virtual void setNeedsAntAuthentication(bool needs, quint32 unitID) = 0;
  virtual void setHistoricalTransferRate(double rate, quint32 unitID) = 0;
  virtual void setHistoricalMediaTransferRate(double rate, quint32 unitID) = 0;
};

// The SD-card manager as SD-card operations use it.
class SdCardManagerInterface {
 public:
  virtual ~SdCardManagerInterface() = default;
  virtual void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) = 0;
  virtual void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) = 0;
};

// Operation states sent to the usage telemetry.
inline constexpr qint32 kTelemetryStateRunning = 0;
inline constexpr qint32 kTelemetryStateSucceeded = 2;
inline constexpr qint32 kTelemetryStateFailed = 3;
inline constexpr qint32 kTelemetryStateCanceled = 4;

// The usage-telemetry client; its wire form is its own.
class UsageTelemetryClient {
 public:
  virtual ~UsageTelemetryClient() = default;
  virtual void sendOperationEvent(const QString& name, const QString& operationId, qint32 state,
                                  const QVariantMap& properties) = 0;
  virtual void sendErrorEvent(const Error& error, const QVariantMap& properties, const QString& operationId) = 0;
};

// Knows no devices, keeps no delegates and stores nothing.
class NullDeviceManager : public DeviceManagerInterface {
 public:
  void addDeviceManagerDelegate(DeviceManagerDelegate*) override {}
  void removeDeviceManagerDelegate(DeviceManagerDelegate*) override {}
  std::shared_ptr<DeviceRecord> getDevice(quint32) const override { return nullptr; }
  void setNeedsAntAuthentication(bool, quint32) override {}
  void setHistoricalTransferRate(double, quint32) override {}
  void setHistoricalMediaTransferRate(double, quint32) override {}
};

class NullSdCardManager : public SdCardManagerInterface {
 public:
  void addDeviceManagerDelegate(DeviceManagerDelegate*) override {}
  void removeDeviceManagerDelegate(DeviceManagerDelegate*) override {}
};
