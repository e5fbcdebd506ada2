#pragma once
// The fitness-service settings pod: the device's settings are kept in its fitness account, so
// the pod links to the device's page on the fitness website, once the device is linked to an
// account. Until then it waits for a sign-in, wherever it happens, to show the link.

#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <memory>

class OAuthUtil;
class UtilitiesViewController;

class ModifyKinexaSettingsViewController : public UtilityPod {
  Q_OBJECT

 public:
  ModifyKinexaSettingsViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                     OAuthUtil& oauthUtil, UtilitiesViewController* utilities,
                                     QWidget* parent = nullptr);

  bool isShowingLink() const { return mSettingsView->isVisibleTo(this); }
  bool isObserving() const { return mObserver.isActive(); }
  void kinexaAdded();
  void settingsLinkClicked();

 private:
  void showLink();

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  QPointer<UtilitiesViewController> mUtilities;
  QWidget* mSettingsView = nullptr;
  platform::NotificationObserver mObserver;
};
