#pragma once
// The row of the device search for a device the program cannot add: a device of an old kind or
// of an unknown segment, one whose details the service could not fetch (with the service's
// error), or a device the system does not support at all (named by its family where the program
// knows it). It says why and offers one link: the older map updater's download for old devices
// that do not use the web updater, a satellite communicator's portal, else the maker's product
// support. The server's own message (kServerRequestCustomServerError) is shown as plain text.

#include "client/UI/AddDevice/DetectedItemViewController.h"
#include "core/device/DeviceRecords.h"
#include "platform/Error.h"

#include <optional>

// The kind of unsupported device the detector names: a satellite communicator ("Drovas"), kept
// on its own portal. Every other kind is 0.
inline constexpr quint32 kSatelliteCommunicatorType = 1;

class CollapsibleTextField;
class QLabel;
class QPushButton;

class DDUnsupportedDeviceViewController : public DetectedItemViewController {
  Q_OBJECT

 public:
  explicit DDUnsupportedDeviceViewController(ClientDeviceInfo device, std::optional<Error> error = std::nullopt,
                                             QWidget* parent = nullptr);
  explicit DDUnsupportedDeviceViewController(UnsupportedDevice unsupportedDevice, QWidget* parent = nullptr);

  const std::optional<ClientDeviceInfo>& device() const { return mDevice; }
  const std::optional<Error>& error() const { return mError; }
  const std::optional<UnsupportedDevice>& unsupportedDevice() const { return mUnsupportedDevice; }

  CollapsibleTextField* serialNumberField() const { return mSerialNumber; }
  QLabel* messageField() const { return mMessage; }
  QPushButton* launchUrlButton() const { return mLaunchUrlButton; }
  // The address the link opens (a setting's value).
  QString launchAddress() const;

  void launchUrlButtonPressed();

 private:
  void buildViews();
  void fillFromDevice(const ClientDeviceInfo& device);
  void fillFromUnsupportedDevice();
  bool isOldDeviceWithoutWebUpdater() const;
  bool isSatelliteCommunicator() const;

  std::optional<ClientDeviceInfo> mDevice;
  std::optional<Error> mError;
  std::optional<UnsupportedDevice> mUnsupportedDevice;
  CollapsibleTextField* mSerialNumber = nullptr;
  QLabel* mMessage = nullptr;
  QPushButton* mLaunchUrlButton = nullptr;
};
