#pragma once
// The modal window that waits for a device before work that needs it: plug the device in (or,
// for ANT devices, the ANT stick), with a spinner, until the service reports it or the user
// cancels. `showModalForDevice` answers at once, without a window, when the device is ready.
// Results: 1 the device (or stick) is there, 0 cancelled.

#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/ClientDevice.h"

#include <QDialog>
#include <functional>
#include <memory>

class IPCClientListener;
class QLabel;

class ConnectDeviceWindowController : public QDialog, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  static constexpr int kConnected = 1;
  static constexpr int kCancelled = 0;

  ConnectDeviceWindowController(const ClientDevice& device, ServiceClient& client, bool reconnect = false,
                                QWidget* parent = nullptr);
  ~ConnectDeviceWindowController() override;

  static int showModalForDevice(quint32 unitID, ServiceClient& client);
  // Tests answer showModalForDevice themselves; empty restores the window.
  using ModalOverride = std::function<int(quint32 unitID, ServiceClient& client)>;
  static void setModalOverride(ModalOverride answer);
  static int showReconnectModalForDevice(quint32 unitID, ServiceClient& client);
  static bool isAntMount(qint32 mountType) { return mountType == 2 || mountType == 3; }

  int runModal();
  void closeWindowWithResult(int result);

  bool isAnt() const { return mIsAnt; }
  bool isReconnect() const { return mIsReconnect; }
  QString headerText() const;
  QString bodyText() const;

  // The service's callbacks the window follows.
  void deviceAttached(quint32 unitID);
  void deviceConnected(const ClientDevice& device) override { deviceAttached(device.unitID()); }
  void newDeviceConnected(const ClientDeviceInfo& device) override { deviceAttached(device.unitID()); }
  void antStickConnectionChanged(bool connected) override;

 private:
  quint32 mUnitID = 0;
  QString mModel;
  ServiceClient& mClient;
  bool mIsAnt = false;
  bool mIsReconnect = false;
  bool mClosed = false;
  std::shared_ptr<IPCClientListener> mListener;
};
