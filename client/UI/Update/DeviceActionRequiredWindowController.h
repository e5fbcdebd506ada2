#pragma once
// Two small modal windows that wait for something outside the program:
//   - DeviceActionRequiredWindowController: the device holds new primary software it has not
//     applied yet; three steps tell the user what to do, and the window waits until the device
//     connects again without such software (result 1) or the user cancels (result 0);
//   - DeviceXMLExpiredViewController: the vehicle information on the device has expired; OK.

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/ClientDevice.h"

#include <QDialog>
#include <memory>

class IPCClientListener;

class DeviceActionRequiredWindowController : public DeviceWaitWindow {
  Q_OBJECT

 public:
  static constexpr int kOK = 1;

  DeviceActionRequiredWindowController(quint32 unitID, ServiceClient& client, QWidget* parent = nullptr);
  ~DeviceActionRequiredWindowController() override;

  // `answered` gets 1 at once, without a window, when the device has no unapplied primary
  // software, else the window's end code (while `asker` lives).
  static void showModalForDevice(quint32 unitID, ServiceClient& client, QObject* asker,
                                 std::function<void(int)> answered);
  void deviceConnected(quint32 unitID);
  void deviceConnected(const ClientDevice& device) override { deviceConnected(device.unitID()); }
  quint32 unitID() const { return mUnitID; }
};

class DeviceXMLExpiredViewController : public QDialog {
  Q_OBJECT

 public:
  explicit DeviceXMLExpiredViewController(QWidget* parent = nullptr);
  void closeModal();
};
