#pragma once
// The add-device wizard's Wi-Fi step: the Wi-Fi pod inside the wizard page, fed with the Wi-Fi
// settings and credentials the flow obtained, and a Next button. A Wi-Fi scale goes on only once
// the device stores a network; every other device may go on at once. The pod is made the first
// time the page shows and kept, so networks added stay when the page shows again.

#include "client/UI/Util/ServiceClient.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/device/ClientDevice.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AddDeviceData;
class BannerBar;
class PendingItem;
class QPushButton;

class WifiViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // With the shared client and pending item.
  WifiViewController(AddDeviceData* data, BannerBar* notificationCenter, QWidget* parent = nullptr);
  WifiViewController(AddDeviceData* data, ServiceClient& client, BannerBar* notificationCenter,
                     PendingItem& pendingItem, QWidget* parent = nullptr);

  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  bool canMoveForward() const { return mCanMoveForward; }
  QPushButton* nextButton() const { return mNextButton; }
  // The Wi-Fi pod, from the device management's door (ManageDoors.h).
  QWidget* wifiController() const { return mWifiController; }
  // Makes the pod in the tests (the program's pods use the shared collaborators).
  using PodMaker = std::function<QWidget*(WifiViewController& page)>;
  void setPodMaker(PodMaker maker) { mPodMaker = std::move(maker); }

  void viewDidAppear(bool animated) override;
  void next();

 private:
  void applyForwardRule();

  std::shared_ptr<const ClientDevice> mDevice;
  QPointer<AddDeviceData> mData;
  ServiceClient& mClient;
  BannerBar* mNotificationCenter;
  QPointer<QObject> mDelegate;
  QPointer<QWidget> mWifiController;
  PodMaker mPodMaker;
  bool mCanMoveForward = false;
  QWidget* mContainerView = nullptr;
  QPushButton* mNextButton = nullptr;
};
