#pragma once
// The rows of the device search for devices the program can add:
//   - DDStandardViewController: picture, model, serial number and an Add button that opens the
//     add-device wizard (inside a web-install flow only once the agent has an update for it);
//   - DDAntViewController: the same row for a device reached over ANT; Add makes sure the ANT
//     stick is ready, asks the service to keep the ANT link alive and opens the pairing page.
// Both go quiet while another row adds its item.

#include "client/UI/AddDevice/DetectedItemViewController.h"
#include "core/device/DeviceRecords.h"

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;
class WebInstallAgent;

class DDStandardViewController : public DetectedItemViewController {
  Q_OBJECT

 public:
  // `ipcClient` null: the shared client.
  DDStandardViewController(ClientDeviceInfo device, NavigationController* navController, BannerBar* notificationVC,
                           WebInstallAgent* webInstallAgent = nullptr, ServiceClient* ipcClient = nullptr,
                           QWidget* parent = nullptr);

  const ClientDeviceInfo& device() const { return mDevice; }
  WebInstallAgent* webInstallAgent() const { return mWebInstallAgent; }
  QPushButton* addButton() const { return mAddButton; }
  QLabel* serialField() const { return mSerial; }

  virtual void addButtonPressed();

 protected:
  ServiceClient& ipcClient() const { return *mIpcClient; }
  NavigationController* navController() const { return mNavController; }
  BannerBar* notificationVC() const { return mNotificationVC; }

 private:
  ClientDeviceInfo mDevice;
  NavigationController* mNavController;
  BannerBar* mNotificationVC;
  WebInstallAgent* mWebInstallAgent;
  ServiceClient* mIpcClient;
  QLabel* mSerial = nullptr;
  QPushButton* mAddButton = nullptr;
};

class DDAntViewController : public DDStandardViewController {
  Q_OBJECT

 public:
  // The time the ANT link is kept alive for a Wi-Fi scale; 0 asks for the service's default.
  static constexpr double kMaxScalePingTime = 1800.0;

  DDAntViewController(ClientDeviceInfo device, NavigationController* navController, BannerBar* notificationVC,
                      WebInstallAgent* webInstallAgent = nullptr, ServiceClient* ipcClient = nullptr,
                      QWidget* parent = nullptr);
  void addButtonPressed() override;

 private:
  // On to pairing, once the ANT stick is ready.
  void pair();
};
