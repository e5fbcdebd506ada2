#pragma once
// The modal window that waits for a device before work that needs it: plug the device in (or,
// for ANT devices, the ANT stick), with a spinner, until the service reports it or the user
// cancels. `showModalForDevice` answers at once, without a window, when the device is ready.
// Results: 1 the device (or stick) is there, 0 cancelled, 2 an operation the caller follows has
// ended meanwhile (the service gave up waiting for the device: the caller's page tells how).
// Like every question of the program the answer goes only to a living asker, and the window
// closes with it (DialogRunner.h).

#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <functional>
#include <memory>

class IPCClientListener;
class QLabel;
class QVBoxLayout;

// A modal window that waits on the service for a device (ConnectDeviceWindowController here,
// DeviceActionRequiredWindowController): it hears the service's device news from when its page
// is built, and ends once, with 1 when what it waits for has come or 0 on Cancel.
class DeviceWaitWindow : public QDialog, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  static constexpr int kCancelled = 0;
  ~DeviceWaitWindow() override;

  // Opens the window modally for `asker` (DialogRunner::open, which takes it); `ended` gets its
  // end code while the asker lives.
  Question openFor(QObject* asker, std::function<void(int)> ended);
  void closeWindowWithResult(int result);

 protected:
  // Names the window (`name`, also in its log lines) and titles it.
  DeviceWaitWindow(quint32 unitID, ServiceClient& client, const char* name, const QString& title, QWidget* parent);
  // The foot of the page, under what `layout` holds: a spinner (named `spinnerName`, none when
  // null) and the Cancel button at the right; the window listens from here on.
  void addWaitingFoot(QVBoxLayout* layout, const char* spinnerName);

  quint32 mUnitID = 0;
  ServiceClient& mClient;

 private:
  const char* mName;
  ListenerRegistration mListening;
  bool mClosed = false;
};

class ConnectDeviceWindowController : public DeviceWaitWindow {
  Q_OBJECT

 public:
  static constexpr int kConnected = 1;
  static constexpr int kOperationEnded = 2;

  // `followed`: operations of the device whose end closes the window (kOperationEnded).
  ConnectDeviceWindowController(const ClientDevice& device, ServiceClient& client, bool reconnect = false,
                                QWidget* parent = nullptr, QList<OperationToken> followed = {});
  ~ConnectDeviceWindowController() override;

  // `answered` gets the result while `asker` lives: at once, with no window, when the device is
  // ready, else once the window ends.
  static Question showModalForDevice(quint32 unitID, ServiceClient& client, QObject* asker,
                                     std::function<void(int)> answered, const QList<OperationToken>& followed = {});
  // Tests answer showModalForDevice themselves; empty restores the window.
  using ModalOverride = std::function<int(quint32 unitID, ServiceClient& client)>;
  static void setModalOverride(ModalOverride answer);
  static bool isAntMount(qint32 mountType) { return mountType == 2 || mountType == 3; }

  bool isAnt() const { return mIsAnt; }
  bool isReconnect() const { return mIsReconnect; }
  QString headerText() const;
  QString bodyText() const;

  // The service's callbacks the window follows.
  void deviceAttached(quint32 unitID);
  void deviceConnected(const ClientDevice& device) override { deviceAttached(device.unitID()); }
  void newDeviceConnected(const ClientDeviceInfo& device) override { deviceAttached(device.unitID()); }
  void antStickConnectionChanged(bool connected) override;

 protected:
  // A plain window shown for a device that is there already ends at once: it never waits for a
  // device that is connected (the reconnect form waits for the next plug-in, as it says).
  void showEvent(QShowEvent* event) override;

 private:
  bool deviceReady() const;
  QString mDeviceName;  // as the window names the device
  bool mIsAnt = false;
  bool mIsReconnect = false;
  QList<OperationToken> mFollowed;
  ListenerRegistration mOperations;
};

// The plug-in check: `then` gets true at once when the service reports the device connected, else
// whether the page factory's "ConnectDeviceWindowController" saw it come (while `asker` lives).
void ensureDeviceConnected(ServiceClient& client, quint32 unitId, QWidget* asker, std::function<void(bool)> then);
