#pragma once
// What the two pods on an updatable map SD card's dashboard share (the queue pod and the
// purchase pod): the card, their listener on the service, the card's registration to the
// user's account, the update the service found for the card, and the stack of views the pod
// shows ("containerView", the checking view first). Each pod fills the stack with its own
// views and asks the service itself; once the card belongs to the account, registeredStep runs.

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <initializer_list>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class ServiceClient;
class UpdateCheckHelper;

class SdCardCheckPod : public DashboardPodController, public ipc::SdCardCallbacks {
  Q_OBJECT

 public:
  ~SdCardCheckPod() override;

  void viewWillDisappear(bool animated) override;
  void updatableSdCardRegistered(bool success) override;

  const DodozeUpdatableSdCard& sdCard() const { return mSdCard; }
  const std::optional<SdCardMap>& sdCardMapUpdate() const { return mSdCardMapUpdate; }
  bool isCheckingForUpdates() const { return mIsCheckingForUpdates; }
  bool isStillChecking() const { return mIsStillChecking; }
  bool registeredFromThisView() const { return mRegistration.registeredFromThisView(); }
  QLabel* versionValue() const { return mVersionValue; }

 protected:
  // `name` is the pod's name, `podType` its kind.
  SdCardCheckPod(const char* name, qint32 podType, DashboardViewController* dashboard, ServiceClient& client,
                 NavigationController& navController, BannerBar& notificationCenter,
                 UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card, ActiveItem& activeItem);

  // The pod's column (its margins set); the pod adds its own rows, then addContainer.
  QVBoxLayout* podLayout() const { return mLayout; }
  // Adds the stack of views, its checking view made, to the pod's column.
  void addContainer();
  // Puts the checking view and then `views` (made in mContainerView) in the stack, the checking
  // view shown.
  void setViews(std::initializer_list<QWidget*> views);
  // The card belongs to the user's account now: the pod goes on with its button's action.
  virtual void registeredStep() = 0;

  ServiceClient& mClient;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  UpdateCheckHelper& mUpdateCheckHelper;
  DodozeUpdatableSdCard mSdCard;
  sd_card_maps::CardPodListening mListening;
  sd_card_maps::CardRegistration mRegistration;
  std::optional<SdCardMap> mSdCardMapUpdate;
  bool mIsCheckingForUpdates = false;
  bool mIsStillChecking = true;

  QVBoxLayout* mLayout = nullptr;
  QStackedWidget* mContainerView = nullptr;
  QWidget* mCheckingView = nullptr;
  QLabel* mVersionValue = nullptr;
};
