#pragma once
// The window that waits for a device that can take a product ordered on the web: it watches the
// devices the service has detected but not yet added, asks the web service whether each new
// candidate (one with its picture, a known market segment and its server information) can take
// the ordered part number, and closes with the first that can. Devices it was told to skip, and
// each device it has tried, are not tried again. After a minute without a compatible device it
// says so and offers to search again (which starts the minute anew).
//
// The outcome stays readable after the window closed (DeviceFoundWindow).

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/ClientDevice.h"
#include "platform/Error.h"

#include <QDialog>
#include <QList>
#include <QVariant>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ServiceClient;

class AddDeviceWindowController : public QDialog, public ipc::DeviceCallbacks, public DeviceFoundWindow {
  Q_OBJECT

 public:
  static constexpr int kFound = 1;
  static constexpr int kCancelled = 0;

  AddDeviceWindowController(ServiceClient& client, QString partNumber, QString locale, QList<quint32> unitIdBlacklist,
                            QWidget* parent = nullptr);
  ~AddDeviceWindowController() override;

  // For the window's end code: the device found, or none (then `error` says why, when the check
  // failed).
  std::optional<ClientDevice> foundDevice(int result, std::optional<Error>* error = nullptr) const;
  // The wait before the not-found state (60 s; tests shorten it).
  static void setSearchMilliseconds(int milliseconds);

  void cancel();
  void searchAgain();
  void newDeviceUpdated(const ClientDeviceInfo& device, qint32 reason) override;

  const std::optional<ClientDevice>& compatibleDevice() const override { return mCompatibleDevice; }
  const std::optional<Error>& error() const override { return mError; }
  const QList<quint32>& unitIdBlacklist() const { return mBlacklist; }
  bool deviceFound() const { return mDeviceFound; }
  bool timedOut() const { return mTimedOut; }
  bool showsNotFound() const { return mShowsNotFound; }
  QLabel* headerLabel() const { return mHeader; }
  QLabel* bodyLabel() const { return mBody; }
  QLabel* searchingLabel() const { return mSearching; }
  QPushButton* cancelButton() const { return mCancelButton; }
  QPushButton* searchButton() const { return mSearchButton; }

 protected:
  void reject() override { cancel(); }

 private:
  static bool qualifies(const ClientDeviceInfo& device);
  void showSearching();
  void showNotFound();
  void checkConnectedDevices();
  void checkCompatibility(const ClientDevice& device);
  void closeWindowWithResult(int result);

  ServiceClient& mClient;
  ListenerRegistration mListening;
  QString mPartNumber;
  QString mLocale;
  QList<quint32> mBlacklist;
  std::optional<ClientDevice> mCompatibleDevice;
  std::optional<Error> mError;
  bool mDeviceFound = false;
  bool mTimedOut = false;
  bool mShowsNotFound = false;
  bool mClosed = false;
  QTimer* mSearchTimer = nullptr;

  QLabel* mHeader = nullptr;
  QLabel* mBody = nullptr;
  QLabel* mSearching = nullptr;
  QProgressBar* mSearchingProgress = nullptr;
  QPushButton* mCancelButton = nullptr;
  QPushButton* mSearchButton = nullptr;
};
