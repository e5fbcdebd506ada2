#pragma once
// The single place where MTP devices are found and opened. It lists the maker's MTP devices on
// the USB seam (the system's libusb, or the simulated devices' socket that the setting
// "usb_simulated_devices_socket" names), opens a session with the device of a serial number and
// keeps one session per device, so detection, the description reader and the device agent share
// it (ReferencedMtpDeviceConnection wrappers; the session ends with the last of them).
//
// Serial numbers come from udev and from the device detector; the table keys them in one form
// (trimmed, upper case), so two spellings of a device's serial find one session. Opening a device
// that is not on the bus tries four times, waiting 1, 2, 3 and 4 seconds; a device another program
// holds fails at once with kMtpErrorConnecting of "MtpErrorDomain" ("in use by another program").
//
// Threads: one recursive lock covers the table and every open, so a detection, a reader and an
// agent opening the same device at once get one session; the session's own lock serialises its
// calls (MtpDeviceConnection.h).

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceConnection.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UsbBackend;

class MtpDeviceManager {
 public:
  // The manager of the process: the one installed, else one over the configured USB seam.
  static std::shared_ptr<MtpDeviceManager> sharedManager();
  // Installs a manager (tests: over a simulated backend); null puts the configured one back.
  static void setSharedManager(std::shared_ptr<MtpDeviceManager> manager);
  // The serial in the table's form: trimmed, upper case.
  static QString normalizedSerial(const QString& serial);

  // Over this backend; null: the configured one, made at the first use.
  explicit MtpDeviceManager(std::shared_ptr<UsbBackend> backend = nullptr);
  virtual ~MtpDeviceManager();
  MtpDeviceManager(const MtpDeviceManager&) = delete;
  MtpDeviceManager& operator=(const MtpDeviceManager&) = delete;

  // A new wrapper over the device's session (opened when none is alive); null with the reason.
  virtual MtpDeviceConnectionPtr openDeviceWithSerialNumber(const QString& serialNumber, Error* error = nullptr);
  // The identity of the device (its session opened for it, then let go).
  virtual std::optional<DodozeMountedDevice> getMountedDevice(const QString& serialNumber);
  // The devices on the bus now and every device opened earlier in the run.
  virtual QList<std::shared_ptr<MtpMountPoint>> getMtpMountPoints();
  // The mount point of the device's live session, or a new one for the serial; opens nothing.
  virtual std::shared_ptr<MtpMountPoint> mountPointForSerial(const QString& serialNumber);

  // ---- The steps (under the lock).
  // A session with the device of the serial: four detections with their waits unless it is busy.
  std::unique_ptr<mtp::Device> openDevice(const QString& serialNumber, Error* error);
  // The maker's MTP devices on the bus; nothing with the reason when the detection fails.
  std::optional<QList<UsbDeviceRecord>> getRawDevices(Error* error);
  // Serial → whether its session is alive.
  QHash<QString, bool> mountedDevices() const;

  // Tests: the waits between detections (seconds), and the session's time-outs.
  void setSleep(std::function<void(int seconds)> sleep);
  void setTimeouts(ptp::Timeouts timeouts);

 private:
  std::shared_ptr<UsbBackend> backend();

  mutable std::recursive_mutex mLock;
  std::shared_ptr<UsbBackend> mBackend;
  QHash<QString, std::weak_ptr<StandardMtpDeviceConnection>> mLocalMountedDevices;
  std::function<void(int)> mSleep;
  ptp::Timeouts mTimeouts;
};
